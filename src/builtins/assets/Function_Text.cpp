// The texture, font and text built-ins: texture handles and texture
// coordinates of sprites, backgrounds and fonts, texture settings, the
// current font and alignment, and measuring and drawing text.
#include <cmath>

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Graphics_Text.h"
#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/assets/Function_Graphics.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "runner/world/Instance_Class.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// A texture id from a handle argument: its payload as a 32-bit integer,
// narrowed to float and floored. A page-entry handle lies outside the table.
inline int32_t TextureArg(const SValue* a, int i)
{
    // Whole numbers up to 2^24 pass through float unchanged, and the floor leaves any whole number
    // as it is. A payload of 16777217 comes back as 16777216.
    const int32_t payload = (int32_t)Arg_Pointer(a, i);
    return Real_ToInt32(std::floor((double)(float)payload));
}


// The result becomes a one-row array of reals.
void MakeRealArray(SValue* result, int count, const double* values)
{
    // Unlike F_MakeRealArray, which builds the row directly, this starts from a null array and
    // stores each real through SValueArray_SetElement at index 0, 1, ... in turn. With count 0 the
    // result is marked as an array but holds no array.
    result->arr = nullptr;
    result->kind = VALUE_ARRAY;
    for (int i = 0; i < count; ++i) {
        SValue v = SValue_Real(values[i]);
        SValueArray_SetElement(result, &v, i);
    }
}

// Every error in this file goes through here with the second flag false. The handler then returns,
// leaving the result as it was unless it was preset.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The frame used when a frame argument is negative: image_index 2.7 gives 2, and with no instance
// the frame is 0.
int32_t InstanceFrame(const CInstance* self) { return self ? Real_ToInt32(std::floor((double)self->image_index)) : 0; }

// The pixel size of the texture a page entry lies on.
bool EntryTextureSize(const STexturePageEntry* e, double* w, double* h)
{
    // On failure w and h are left untouched, so callers keep their own defaults.
    SDeviceTexture* t = Texture_GetDeviceTexture(e->texture);
    if (t == nullptr) return false;
    *w = TexturesM_Width(t);
    *h = TexturesM_Height(t);
    return true;
}

// left, top, right, bottom of a page entry's image in texture coordinates.
bool EntryUVs(const STexturePageEntry* e, double out[4])
{
    double w, h;
    if (!EntryTextureSize(e, &w, &h)) return false;
    // The reciprocals are narrowed to float before the multiply. Example: a texture 1024 pixels
    // wide, with x 256 and cropWidth 128, gives left 0.25 and right 0.375.
    const double rw = (float)(1.0 / w), rh = (float)(1.0 / h);
    out[0] = e->x * rw;
    out[1] = e->y * rh;
    out[2] = (e->x + e->cropWidth) * rw;
    out[3] = (e->y + e->cropHeight) * rh;
    return true;
}

void HandleUVs(SValue* result, int64_t handle)
{
    // A handle with no page entry, or an entry whose texture has no device texture, answers the
    // whole texture: 0, 0, 1, 1.
    const STexturePageEntry* e = Texture_EntryFromHandle(handle);
    double uv[4] = {0, 0, 1, 1};
    if (e != nullptr) EntryUVs(e, uv);
    MakeRealArray(result, 4, uv);
}

// ---- textures --------------------------------------------------------------------------------------

FW_BUILTIN(F_SpriteGetUVs)
{
    // The frame is floored here but rounded in sprite_get_texture, so frame 1.6 reads frame 1 here
    // and frame 2 there. A negative frame means the instance's own frame.
    int32_t frame = Draw_ArgFloatFloor(args, 1);
    if (frame < 0) frame = InstanceFrame(self);
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    CSprite* s = Sprite_Get(index);
    // Both checks must pass, and on failure the result is left unset.
    if (!Sprite_Exists(index) || s == nullptr) {
        Report("Trying to get texture from non-existing sprite.");
        return;
    }
    if (s->m_Kind != SPRITE_KIND_BITMAP) {
        Report("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    const STexturePageEntry* e = s->GetPageEntry(frame);
    // Eight values: the four texture coordinates, the x and y offsets, then width over frameWidth
    // and height over frameHeight (48 over 64 gives 0.75; a zero divisor gives 0). Without an
    // entry or a device texture, all eight keep these defaults.
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    if (e != nullptr && EntryUVs(e, uv)) {
        uv[4] = e->xOffset;
        uv[5] = e->yOffset;
        uv[6] = e->frameWidth != 0 ? (double)e->width / e->frameWidth : 0;
        uv[7] = e->frameHeight != 0 ? (double)e->height / e->frameHeight : 0;
    }
    MakeRealArray(result, 8, uv);
}

FW_BUILTIN(F_BackgroundGetUVs)
{
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to get texture from non-existing background.");
        return;
    }
    // The background's texture handle goes through the same lookup as a page-entry handle.
    HandleUVs(result, Background_Get(index)->GetTexture());
}

FW_BUILTIN(F_FontGetUVs)
{
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    if (!Font_Exists(index)) {
        Report("trying to get texture from non-existing font");
        return;
    }
    HandleUVs(result, Font_Get(index)->GetTexture());
}

FW_BUILTIN(F_SpriteGetTexture)
{
    // The frame and the index are both rounded here, while the uvs query floors them.
    int32_t frame = Draw_ArgFloatRound(args, 1);
    if (frame < 0) frame = InstanceFrame(self);
    const int32_t index = Arg_Round(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!Sprite_Exists(index) || s == nullptr) {
        Report("Trying to get texture from non-existing sprite.");
        return;
    }
    // Vector and skeleton sprites answer -1 before the report. Any other kind goes on to its page
    // entry.
    if (s->m_Kind == SPRITE_KIND_VECTOR || s->m_Kind == SPRITE_KIND_SKELETON) {
        SValue_SetReal(result, -1);
        Report(s->m_Kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                               : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const STexturePageEntry* e = s->GetPageEntry(frame);
    // A frame with a page entry answers that entry's handle, and otherwise the sprite's texture id
    // for the frame. Either way the value is stored as a pointer, the form TextureArg reads back
    // as a 32-bit payload.
    SValue_SetPointer(result, e ? (intptr_t)Texture_EntryHandle(e) : (intptr_t)s->GetTextureId(frame));
}

FW_BUILTIN(F_BackgroundGetTexture)
{
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to get texture from non-existing background.");
        return;
    }
    // The handle is stored as a pointer value rather than a real, the form TextureArg reads.
    SValue_SetPointer(result, (intptr_t)Background_Get(index)->GetTexture());
}

FW_BUILTIN(F_FontGetTexture)
{
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    if (!Font_Exists(index)) {
        Report("trying to get texture from non-existing font");
        return;
    }
    SValue_SetPointer(result, (intptr_t)Font_Get(index)->GetTexture());
}

FW_BUILTIN(F_TextureExists) { SValue_SetReal(result, Texture_Exists(TextureArg(args, 0)) ? 1 : 0); }
FW_BUILTIN(F_TextureSetInterpolation) { GR_SetTextureInterpolation(Arg_Bool(args, 0)); }
// The _ext setters floor their first argument and read the switch with Arg_Bool.
FW_BUILTIN(F_TextureSetInterpolationExt) { GR_SetTextureInterpolationExt(Draw_ArgFloatFloor(args, 0), Arg_Bool(args, 1)); }
FW_BUILTIN(F_TextureSetBlending) { GR_SetTextureBlending(Arg_Bool(args, 0)); }
FW_BUILTIN(F_TextureSetRepeat) { GR_SetTextureRepeat(Arg_Bool(args, 0)); }
FW_BUILTIN(F_TextureSetRepeatExt) { GR_SetTextureRepeatExt(Draw_ArgFloatFloor(args, 0), Arg_Bool(args, 1)); }
FW_BUILTIN(F_TextureGetWidth) { SValue_SetReal(result, Texture_GetWidth(TextureArg(args, 0))); }
FW_BUILTIN(F_TextureGetHeight) { SValue_SetReal(result, Texture_GetHeight(TextureArg(args, 0))); }
// texture_preload and texture_set_priority take their texture through TextureArg, as the width and
// height queries do. The priority is floored.
FW_BUILTIN(F_TexturePreload) { Texture_Preload(TextureArg(args, 0)); }
FW_BUILTIN(F_TextureSetPriority) { Texture_SetPriority(TextureArg(args, 0), Draw_ArgFloatFloor(args, 1)); }

// ---- fonts and text ---------------------------------------------------------------------------------

// The text of a value to draw: a string as it is, anything else in its
// text form (freed by the holder).
class TextArg {
public:
    // A string argument is used in place. Any other value is turned into text with SValue_ToText,
    // and only that copy is owned.
    TextArg(const SValue* args, int i) : m_Text(Arg_StringOrNull(args, i))
    {
        if (m_Text == nullptr) m_Text = m_Owned = SValue_ToText(&args[i]);
    }
    // m_Owned stays null for string arguments, so only a converted text is released.
    ~TextArg() { MemoryManager_Free(m_Owned); }
    // Copying is deleted so the converted text has one owner and is freed once.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    // The pointer is valid only while this TextArg lives, which in every handler here is the
    // handler's own block.
    const char* Get() const { return m_Text; }

private:
    const char* m_Text = "";
    char* m_Owned = nullptr;
};

// The font index and both alignments are floored before they are handed on.
FW_BUILTIN(F_DrawSetFont) { Text_SetFont(Draw_ArgFloatFloor(args, 0)); }
FW_BUILTIN(F_DrawSetHAlign) { Text_SetHAlign(Draw_ArgFloatFloor(args, 0)); }
FW_BUILTIN(F_DrawSetVAlign) { Text_SetVAlign(Draw_ArgFloatFloor(args, 0)); }

FW_BUILTIN(F_StringWidth)
{
    // Preset to -1 so that a non-string argument answers -1 after the report. The _ext measures
    // convert any value to text instead.
    SValue_SetReal(result, -1);
    if (!SValue_IsString(&args[0])) {
        Report("string_width: parameter is not a string!");
        return;
    }
    // These two -1s are the same values the plain draw_text passes, where the _ext forms pass two
    // rounded arguments.
    SValue_SetReal(result, Text_Width(args[0].str, -1, -1));
}

FW_BUILTIN(F_StringHeight)
{
    SValue_SetReal(result, -1);
    if (!SValue_IsString(&args[0])) {
        Report("string_height: parameter is not a string!");
        return;
    }
    SValue_SetReal(result, Text_Height(args[0].str, -1, -1));
}

FW_BUILTIN(F_StringWidthExt)
{
    const TextArg text(args, 0);
    // Arguments 1 and 2 are rounded as floats and take the place of the two -1s of string_width.
    SValue_SetReal(result, Text_Width(text.Get(), Draw_ArgFloatRound(args, 1), Draw_ArgFloatRound(args, 2)));
}

FW_BUILTIN(F_StringHeightExt)
{
    const TextArg text(args, 0);
    SValue_SetReal(result, Text_Height(text.Get(), Draw_ArgFloatRound(args, 1), Draw_ArgFloatRound(args, 2)));
}

FW_BUILTIN(F_DrawText)
{
    const TextArg text(args, 2);
    // The text is the third argument, after two floats, and the last two values are -1 as in
    // string_width.
    Text_Draw(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1);
}

FW_BUILTIN(F_DrawTextExt)
{
    const TextArg text(args, 2);
    // Arguments 3 and 4, rounded as in string_width_ext, take the place of the two -1s.
    Text_Draw(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
              Draw_ArgFloatRound(args, 4));
}

FW_BUILTIN(F_DrawTextTransformed)
{
    const TextArg text(args, 2);
    // Three more floats, arguments 3 to 5, follow the two -1s.
    Text_DrawTransformed(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Float(args, 3),
                         Arg_Float(args, 4), Arg_Float(args, 5));
}

FW_BUILTIN(F_DrawTextExtTransformed)
{
    const TextArg text(args, 2);
    Text_DrawTransformed(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                         Draw_ArgFloatRound(args, 4), Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7));
}

FW_BUILTIN(F_DrawTextColour)
{
    const TextArg text(args, 2);
    // Four arguments rounded to integers and one float follow. The _ext colour form reads them two
    // places later.
    Text_DrawColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Round(args, 3), Arg_Round(args, 4),
                    Arg_Round(args, 5), Arg_Round(args, 6), Arg_Float(args, 7));
}

FW_BUILTIN(F_DrawTextTransformedColour)
{
    const TextArg text(args, 2);
    Text_DrawTransformedColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Float(args, 3),
                               Arg_Float(args, 4), Arg_Float(args, 5), Arg_Round(args, 6), Arg_Round(args, 7),
                               Arg_Round(args, 8), Arg_Round(args, 9), Arg_Float(args, 10));
}

FW_BUILTIN(F_DrawTextExtColour)
{
    const TextArg text(args, 2);
    Text_DrawColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                    Draw_ArgFloatRound(args, 4), Arg_Round(args, 5), Arg_Round(args, 6), Arg_Round(args, 7),
                    Arg_Round(args, 8), Arg_Float(args, 9));
}

FW_BUILTIN(F_DrawTextExtTransformedColour)
{
    const TextArg text(args, 2);
    Text_DrawTransformedColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                               Draw_ArgFloatRound(args, 4), Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7),
                               Arg_Round(args, 8), Arg_Round(args, 9), Arg_Round(args, 10), Arg_Round(args, 11),
                               Arg_Float(args, 12));
}

// Each row gives the script name, the handler and the argument count. The colour forms are bound
// under both spellings to one handler.
const SBuiltinBinding kBindingRows[] = {
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"background_get_uvs", F_BackgroundGetUVs, 2},
    {"font_get_uvs", F_FontGetUVs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

} // namespace

// The rows become the group's bindings, which InitTextureTextFunctions registers.
FW_BINDINGS(g_TextBindings, kBindingRows);

void InitTextureTextFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::TextureText);
}
