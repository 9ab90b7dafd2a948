// The resource group's registration, the shared argument readers, and the
// built-ins that work on names and scripts: script queries, asset look-up
// by name and script_execute.
#include "builtins/game/Function_Resource.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "base/RealConvert.h"
#include "builtins/game/Function_Resource_Path.h"
#include "builtins/core/Function_Misc.h"
#include "builtins/Register.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Main.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Args.h"
#include "script/Code_Constant.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Error.h"

namespace {

// ---- scripts ---------------------------------------------------------------------------------

// The index is read by the typed reader (truncated; another kind gets the
// reader's report and index 0 is tested).
FW_RESOURCE_HANDLER(F_ScriptExists) { SValue_SetReal(result, Script_Exists(Arg_Int32(args, 0)) ? 1.0 : 0.0); }
FW_RESOURCE_HANDLER(F_ScriptGetName) { SValue_SetString(result, Script_GetName(Arg_RoundOrZero(args, 0))); }
FW_RESOURCE_HANDLER(F_ScriptGetText)
{
    CScript* script = Script_Get(Arg_RoundOrZero(args, 0));
    SValue_SetString(result, script ? script->GetText() : "");
}

// script_execute(scr, ...): the script runs with the caller's self and other;
// at most 15 values reach it (the 16th slot of the call is the script index).
FW_RESOURCE_HANDLER(F_ScriptExecute)
{
    constexpr int32_t SLOTS = 16;
    SValue values[SLOTS];
    for (SValue& v : values) v = SValue_Real(0.0);
    SValue scriptResult = SValue_Real(0.0);

    int32_t index = -1;
    if (argc > 0 && SValue_IsReal(&args[0])) index = Real_RoundToInt32(args[0].val);
    if (argc <= 0 || !SValue_IsReal(&args[0]) || !Script_Exists(index)) {
        Code_Error_Runtime("Trying to execute non-existing script.", false);
        return;
    }
    int32_t n = argc < SLOTS ? argc : SLOTS;
    for (int32_t i = 1; i < n; i++) SValue_Assign(&values[i - 1], &args[i]);

    int32_t savedCount = g_ArgumentCount;
    g_ArgumentCount = n - 1;
    bool ok = Script_Run(index, self, other, n - 1, &scriptResult, values);
    g_ArgumentCount = savedCount;
    if (!ok && g_CodeErrorText) {
        Code_Error_Runtime(g_CodeErrorText, false);
        g_CodeErrorFlag = false;
    }

    SValue_Free(result);
    SValue_Assign(result, &scriptResult);
    SValue_Free(&scriptResult);
    for (SValue& v : values) SValue_Free(&v);
}

// ---- asset look-up ---------------------------------------------------------------------------

// The single string argument with text both look-ups need, or null.
const char* LookupName(int32_t argc, const SValue* args)
{
    if (argc != 1) return nullptr;
    const char* name = Arg_StringOrNull(args, 0);
    return name && name[0] ? name : nullptr;
}

FW_RESOURCE_HANDLER(F_AssetGetIndex)
{
    SValue_Free(result);
    SValue_SetReal(result, -1.0);
    const char* name = LookupName(argc, args);
    if (!name) return;
    SValue found = SValue_Real(-1.0);
    if (Code_ResolveName(name, &found)) {
        SValue_Free(result);
        *result = found;
    } else {
        SValue_Free(&found);
    }
}

FW_RESOURCE_HANDLER(F_AssetGetType)
{
    SValue_SetReal(result, -1.0);
    const char* name = LookupName(argc, args);
    if (!name) return;
    int32_t type = -1;
    if (Object_Find(name) >= 0) type = 0;
    else if (Sprite_Find(name) >= 0) type = 1;
    else if (Sound_Find(name) >= 0 || Audio_Find(name) >= 0) type = 2;
    else if (Background_Find(name) >= 0) type = 4;
    else if (Path_Find(name) >= 0) type = 5;
    else if (Font_Find(name) >= 0) type = 7;
    else if (TimeLine_Find(name) >= 0) type = 8;
    else if (Script_IndexOf(name) >= 0) type = 6;
    else if (Room_Find(name) >= 0) type = 3;
    SValue_SetReal(result, type);
}

const SResourceHandler kNameHandlers[] = {
    {"script_name", F_ScriptGetName},
    {"script_exists", F_ScriptExists},
    {"script_get_name", F_ScriptGetName},
    {"script_get_text", F_ScriptGetText},
    {"script_execute", F_ScriptExecute},
    {"asset_get_index", F_AssetGetIndex},
    {"asset_get_type", F_AssetGetType},
};

// ---- registration ----------------------------------------------------------------------------

struct SRegistration {
    const char* name;
    int32_t argc;
};

// The group's list in its fixed order. The path built-ins come from their
// own registrar at their place (between script_execute and timeline_name).
const SRegistration kBeforePaths[] = {
    {"sprite_name", 1}, {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_get_number", 1},
    {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_transparent", 1}, {"sprite_get_smooth", 1},
    {"sprite_get_preload", 1}, {"sprite_get_xoffset", 1}, {"sprite_get_yoffset", 1}, {"sprite_get_bbox_mode", 1},
    {"sprite_get_bbox_left", 1}, {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_top", 1},
    {"sprite_get_bbox_bottom", 1}, {"sprite_get_precise", 1}, {"sprite_collision_mask", 9},
    {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3}, {"font_set_cache_size", 2},
    {"sprite_get_tpe", 2}, {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5},
    {"sprite_set_precise", 2}, {"sprite_set_alpha_from_sprite", 2}, {"sprite_add", 6},
    {"sprite_create_from_screen", 8}, {"sprite_add_from_screen", 7}, {"sprite_create_from_surface", 9},
    {"sprite_add_from_surface", 8}, {"sprite_replace", 7}, {"sprite_add_sprite", 1}, {"sprite_replace_sprite", 2},
    {"sprite_save_strip", 2}, {"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
    {"sprite_merge", 2}, {"sprite_save", 3}, {"background_name", 1}, {"background_exists", 1},
    {"background_get_name", 1}, {"background_get_width", 1}, {"background_get_height", 1},
    {"background_get_transparent", 1}, {"background_get_smooth", 1}, {"background_get_preload", 1},
    {"background_set_alpha_from_background", 2}, {"background_create_color", 3}, {"background_create_colour", 3},
    {"background_replace", 4}, {"background_create_from_screen", 6}, {"background_create_from_surface", 7},
    {"background_create_gradient", 5}, {"background_add", 3}, {"background_add_background", 1},
    {"background_replace_background", 2}, {"background_delete", 1}, {"background_duplicate", 1},
    {"background_assign", 2}, {"background_save", 2}, {"sound_name", 1}, {"sound_exists", 1},
    {"sound_get_name", 1}, {"sound_get_kind", 1}, {"sound_get_preload", 1}, {"sound_discard", 1},
    {"sound_restore", 1}, {"sound_add", 3}, {"sound_replace", 4}, {"sound_delete", 1}, {"font_name", 1},
    {"font_exists", 1}, {"font_get_name", 1}, {"font_get_fontname", 1}, {"font_get_size", 1},
    {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1}, {"font_get_last", 1}, {"font_add", 6},
    {"font_replace", 7}, {"font_add_sprite", 4}, {"font_add_sprite_ext", 4}, {"font_replace_sprite", 5},
    {"font_replace_sprite_ext", 5}, {"font_delete", 1}, {"script_name", 1}, {"script_exists", 1},
    {"script_get_name", 1}, {"script_get_text", 1}, {"script_execute", -1},
};

const SRegistration kAfterPaths[] = {
    {"timeline_name", 1}, {"timeline_exists", 1}, {"timeline_get_name", 1}, {"timeline_add", 0},
    {"timeline_delete", 1}, {"timeline_moment_clear", 2}, {"timeline_clear", 1}, {"timeline_moment_add", 3},
    {"timeline_moment_add_script", 3}, {"timeline_size", 1}, {"timeline_max_moment", 1}, {"object_name", 1},
    {"object_exists", 1}, {"object_get_name", 1}, {"object_get_sprite", 1}, {"object_get_solid", 1},
    {"object_get_visible", 1}, {"object_get_depth", 1}, {"object_get_persistent", 1}, {"object_get_mask", 1},
    {"object_get_parent", 1}, {"object_get_physics", 1}, {"object_is_ancestor", 2}, {"object_set_sprite", 2},
    {"object_set_solid", 2}, {"object_set_visible", 2}, {"object_set_depth", 2}, {"object_set_persistent", 2},
    {"object_set_mask", 2}, {"object_set_parent", 2}, {"object_add", 0}, {"object_delete", 1},
    {"object_event_clear", 3}, {"object_event_add", 4}, {"room_name", 1}, {"room_exists", 1},
    {"room_get_name", 1}, {"room_set_width", 2}, {"room_set_height", 2}, {"room_set_caption", 2},
    {"room_set_persistent", 2}, {"room_set_code", 2}, {"room_set_background_color", 3},
    {"room_set_background_colour", 3}, {"room_set_background", 12}, {"room_set_view", 16},
    {"room_set_view_enabled", 2}, {"room_add", 0}, {"room_duplicate", 1}, {"room_assign", 2},
    {"room_instance_add", 4}, {"room_instance_clear", 1}, {"room_tile_add", 9}, {"room_tile_add_ext", 12},
    {"room_tile_clear", 1}, {"asset_get_index", 1}, {"asset_get_type", 1},
};

} // namespace

void InitResourceFunctions()
{
    std::unordered_map<std::string_view, BuiltinHandler> handlers;
    auto add = [&](const SResourceHandler* table, int32_t count) {
        for (int32_t i = 0; i < count; i++) handlers.emplace(table[i].name, table[i].handler);
    };
    int32_t count = 0;
    const SResourceHandler* table = ResourceSprite_Handlers(&count);
    add(table, count);
    table = ResourceMedia_Handlers(&count);
    add(table, count);
    table = ResourceDefinition_Handlers(&count);
    add(table, count);
    add(kNameHandlers, (int32_t)(sizeof kNameHandlers / sizeof kNameHandlers[0]));

    auto registerAll = [&](const SRegistration* list, size_t n) {
        for (size_t i = 0; i < n; i++) {
            auto it = handlers.find(list[i].name);
            Code_Function_Register(list[i].name, it != handlers.end() ? it->second : nullptr, list[i].argc, 0);
        }
    };
    registerAll(kBeforePaths, sizeof kBeforePaths / sizeof kBeforePaths[0]);
    InitPathResourceFunctions();
    registerAll(kAfterPaths, sizeof kAfterPaths / sizeof kAfterPaths[0]);
}
