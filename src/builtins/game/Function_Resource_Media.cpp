// The sound and font built-ins of the resource group. Sounds come in two
// forms chosen once by the game's options: the audio engine's sound assets
// (queries only) or the legacy sound table (queries and changes). Fonts go
// to the font table.
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Resource.h"
#include "audio/Sound_Legacy.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

using A = const SValue*;
// Every check in this group reports through here with false as the second argument. The callers
// return straight after, so a failed check leaves the result as it was.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// ---- sounds ----------------------------------------------------------------------------------

FW_BUILTIN(F_SoundExists)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    // The same rounded index is looked up in whichever table the option selects, so an index valid
    // in one form says nothing about the other. The answer is 1 or 0.
    bool exists = g_UseNewAudio ? Audio_Exists(index) : Sound_Exists(index);
    SValue_SetReal(result, exists ? 1.0 : 0.0);
}

FW_BUILTIN(F_SoundGetName)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    // The audio engine's name is used as given. The legacy table hands back a buffer that this
    // built-in frees with MemoryManager_Free once the result is set. A null name from either side
    // becomes "<undefined>".
    if (g_UseNewAudio) {
        const char* name = Audio_GetName(index);
        SValue_SetString(result, name ? name : "<undefined>");
        return;
    }
    char* name = Sound_GetName(index);
    SValue_SetString(result, name ? name : "<undefined>");
    MemoryManager_Free(name);
}

FW_BUILTIN(F_SoundGetKind)
{
    SSoundInfo info{};
    // There are three outcomes: -1 under the audio engine without any lookup, -1 when
    // Sound_GetInfo fails, otherwise the kind it filled in. The && short-circuits, so info is read
    // only after a successful lookup.
    SValue_SetReal(result, !g_UseNewAudio && Sound_GetInfo(Arg_RoundOrZero(args, 0), &info) ? info.kind : -1.0);
}

FW_BUILTIN(F_SoundGetPreload)
{
    SSoundInfo info{};
    // This follows the kind query, with the preload flag folded to 1 or 0 so that -1 stays free to
    // mean no answer.
    SValue_SetReal(result, !g_UseNewAudio && Sound_GetInfo(Arg_RoundOrZero(args, 0), &info) ? (info.preload ? 1.0 : 0.0)
                                                                                            : -1.0);
}

FW_BUILTIN(F_SoundDiscard)
{
    // Only the legacy table can drop or reload sound data. Under the audio engine, or for a
    // missing index, the call does nothing and the result is left untouched.
    if (!g_UseNewAudio && Sound_Exists(Arg_RoundOrZero(args, 0))) Sound_SetLoaded(Arg_RoundOrZero(args, 0), false);
}

FW_BUILTIN(F_SoundRestore)
{
    if (!g_UseNewAudio && Sound_Exists(Arg_RoundOrZero(args, 0))) Sound_SetLoaded(Arg_RoundOrZero(args, 0), true);
}

FW_BUILTIN(F_SoundAdd)
{
    // Changes are legacy-only: under the audio engine the built-in returns without touching the
    // result.
    if (g_UseNewAudio) return;
    const char* name = Arg_StringOrNull(args, 0);
    // A first argument that is not a string gives -1 without calling Sound_Add. Otherwise the
    // rounded second and boolean third arguments go through, and Sound_Add's return is the result.
    SValue_SetReal(result, name ? Sound_Add(name, Arg_RoundOrZero(args, 1), Arg_BoolOrFalse(args, 2)) : -1.0);
}

FW_BUILTIN(F_SoundReplace)
{
    if (g_UseNewAudio) return;
    int32_t index = Arg_RoundOrZero(args, 0);
    // A missing index reports and leaves the result unset; returning the void call keeps the check
    // on one line.
    if (!Sound_Exists(index)) return Report("Trying to replace non-existing sound.");
    const char* name = Arg_StringOrNull(args, 1);
    // A non-string file argument makes ok false without calling Sound_Replace, so the result is 0
    // rather than an error.
    bool ok = name && Sound_Replace(index, name, Arg_RoundOrZero(args, 2), Arg_BoolOrFalse(args, 3));
    SValue_SetReal(result, ok ? 1.0 : 0.0);
}

FW_BUILTIN(F_SoundDelete)
{
    if (g_UseNewAudio) return;
    int32_t index = Arg_RoundOrZero(args, 0);
    if (!Sound_Exists(index)) return Report("Trying to delete non-existing sound.");
    // This is reached only for an existing index, so 0 here means Sound_Delete itself refused.
    SValue_SetReal(result, Sound_Delete(index) ? 1.0 : 0.0);
}

// ---- fonts -----------------------------------------------------------------------------------

FW_BUILTIN(F_FontExists) { SValue_SetReal(result, Font_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_FontGetName) { SValue_SetString(result, Font_GetName(Arg_RoundOrZero(args, 0))); }

FW_BUILTIN(F_FontGetFontName)
{
    SFontInfo info{};
    bool found = Font_GetInfo(Arg_RoundOrZero(args, 0), &info);
    // The text is empty both when the font is missing and when its face name is null, so a script
    // cannot tell these two cases apart.
    SValue_SetString(result, found && info.faceName ? info.faceName : "");
}

// The numeric font getters share this: -1 when Font_GetInfo fails, otherwise the selected field
// converted to double. The lambda runs only after a successful lookup.
template <typename G>
void FontGetter(SValue* result, A args, G get)
{
    SFontInfo info{};
    SValue_SetReal(result, Font_GetInfo(Arg_RoundOrZero(args, 0), &info) ? (double)get(info) : -1.0);
}

FW_BUILTIN(F_FontGetSize) { FontGetter(result, args, [](const SFontInfo& f) { return f.size; }); }
// Flags come back as 1 or 0, keeping -1 for a missing font.
FW_BUILTIN(F_FontGetBold) { FontGetter(result, args, [](const SFontInfo& f) { return f.bold ? 1 : 0; }); }
FW_BUILTIN(F_FontGetItalic) { FontGetter(result, args, [](const SFontInfo& f) { return f.italic ? 1 : 0; }); }
FW_BUILTIN(F_FontGetFirst) { FontGetter(result, args, [](const SFontInfo& f) { return f.first; }); }
FW_BUILTIN(F_FontGetLast) { FontGetter(result, args, [](const SFontInfo& f) { return f.last; }); }

// A missing or non-string argument becomes empty text, so the font calls below always receive a
// non-null pointer.
const char* TextOrEmpty(A args, int32_t i)
{
    const char* text = Arg_StringOrNull(args, i);
    return text ? text : "";
}

FW_BUILTIN(F_FontAdd)
{
    // The six arguments map in order: text, a rounded integer, two booleans, then two rounded
    // integers. Font_Add's return, as a real, is the result.
    SValue_SetReal(result, Font_Add(TextOrEmpty(args, 0), Arg_RoundOrZero(args, 1), Arg_BoolOrFalse(args, 2),
                                    Arg_BoolOrFalse(args, 3), Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5)));
}

FW_BUILTIN(F_FontAddSprite)
{
    // The sprite is checked first, so a bad index reports a script error instead of reaching
    // Font_AddSprite. Otherwise the result is whatever that call returns.
    if (!Sprite_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to create font from non-existing sprite.");
    SValue_SetReal(result, Font_AddSprite(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_BoolOrFalse(args, 2),
                                          Arg_RoundOrZero(args, 3)));
}

FW_BUILTIN(F_FontAddSpriteExt)
{
    if (!Sprite_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to create font from non-existing sprite.");
    SValue_SetReal(result, Font_AddSpriteExt(Arg_RoundOrZero(args, 0), TextOrEmpty(args, 1), Arg_BoolOrFalse(args, 2),
                                             Arg_RoundOrZero(args, 3)));
}

FW_BUILTIN(F_FontReplace)
{
    // Existence is checked before any other argument is converted. A missing font reports and sets
    // no result.
    if (!Font_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to replace non-existing font.");
    bool ok =
        Font_Replace(Arg_RoundOrZero(args, 0), TextOrEmpty(args, 1), Arg_RoundOrZero(args, 2), Arg_BoolOrFalse(args, 3),
                     Arg_BoolOrFalse(args, 4), Arg_RoundOrZero(args, 5), Arg_RoundOrZero(args, 6));
    SValue_SetReal(result, ok ? 1.0 : 0.0);
}

// The two checks of the sprite-font replacements; true when both pass.
bool CanReplaceFromSprite(A args)
{
    // The font is checked before the sprite, so when both indices are bad only the font message is
    // reported.
    if (!Font_Exists(Arg_RoundOrZero(args, 0))) {
        Report("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(Arg_RoundOrZero(args, 1))) {
        Report("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}

FW_BUILTIN(F_FontReplaceSprite)
{
    // A failed check has already reported; the result stays unset.
    if (!CanReplaceFromSprite(args)) return;
    bool ok = Font_ReplaceSprite(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                 Arg_BoolOrFalse(args, 3), Arg_RoundOrZero(args, 4));
    SValue_SetReal(result, ok ? 1.0 : 0.0);
}

FW_BUILTIN(F_FontReplaceSpriteExt)
{
    if (!CanReplaceFromSprite(args)) return;
    bool ok = Font_ReplaceSpriteExt(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), TextOrEmpty(args, 2),
                                    Arg_BoolOrFalse(args, 3), Arg_RoundOrZero(args, 4));
    SValue_SetReal(result, ok ? 1.0 : 0.0);
}

FW_BUILTIN(F_FontDelete)
{
    if (!Font_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to delete non-existing font.");
    SValue_SetReal(result, Font_Delete(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0);
}

// There is no font cache size to set here: the call is accepted and does nothing.
FW_BUILTIN(F_FontSetCacheSize) { SValue_SetReal(result, 0.0); }

// Each entry gives the script name, its handler and its argument count. sound_name and font_name
// are aliases that share the handler of their get_name forms.
const SBuiltinBinding kHandlers[] = {
    {"sound_name", F_SoundGetName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
};

} // namespace

FW_BINDINGS(g_ResourceMediaBindings, kHandlers);
