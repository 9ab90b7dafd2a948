// The texture built-ins: texture handles and texture coordinates of
// sprites, backgrounds and fonts, texture settings, the size of a texture
// and of its texels, and the texture of a sampler stage.
#include <cmath>

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"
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
    // The handle's payload is narrowed to 32 bits, then to float, then floored; for example,
    // payload 7 becomes 7.0f and then 7.
    const int32_t payload = (int32_t)Arg_Pointer(a, i);
    return Real_ToInt32(std::floor((double)(float)payload));
}


// The result becomes a one-row array of reals.
void MakeRealArray(SValue* result, int count, const double* values)
{
    // The result is made an empty array first; elements 0 to count-1 are then set by index.
    result->arr = nullptr;
    result->kind = VALUE_ARRAY;
    for (int i = 0; i < count; ++i) {
        SValue v = SValue_Real(values[i]);
        SValueArray_SetElement(result, &v, i);
    }
}

void Report(const char* message) { Code_Error_Runtime(message, false); }

// Without an instance the frame is 0; otherwise image_index is floored, so 2.7 gives 2.
int32_t InstanceFrame(const CInstance* self) { return self ? Real_ToInt32(std::floor((double)self->image_index)) : 0; }

// The pixel size of the texture a page entry lies on.
bool EntryTextureSize(const STexturePageEntry* e, double* w, double* h)
{
    // Fails when the entry's texture has no device texture; the caller then keeps its default
    // values.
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
    // The reciprocals are narrowed to float. For example, w = 1024, x = 256 and cropWidth = 128
    // give left 0.25 and right 0.375.
    const double rw = (float)(1.0 / w), rh = (float)(1.0 / h);
    out[0] = e->x * rw;
    out[1] = e->y * rh;
    out[2] = (e->x + e->cropWidth) * rw;
    out[3] = (e->y + e->cropHeight) * rh;
    return true;
}

void HandleUVs(SValue* result, int64_t handle)
{
    // A handle with no entry, or an entry without a device texture, gives the full 0..1 rectangle.
    const STexturePageEntry* e = Texture_EntryFromHandle(handle);
    double uv[4] = {0, 0, 1, 1};
    if (e != nullptr) EntryUVs(e, uv);
    MakeRealArray(result, 4, uv);
}

FW_BUILTIN(F_SpriteGetUVs)
{
    // The frame is floored. A negative frame, such as -1, takes the calling instance's own frame.
    int32_t frame = Draw_ArgFloatFloor(args, 1);
    if (frame < 0) frame = InstanceFrame(self);
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    CSprite* s = Sprite_Get(index);
    // Sprite_Get runs before the existence test, so both the test and a non-null pointer are
    // required.
    if (!Sprite_Exists(index) || s == nullptr) {
        Report("Trying to get texture from non-existing sprite.");
        return;
    }
    // Only bitmap sprites have page entries to read coordinates from.
    if (s->m_Kind != SPRITE_KIND_BITMAP) {
        Report("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    const STexturePageEntry* e = s->GetPageEntry(frame);
    // Slots 0–3 hold the texture rectangle, 4–5 the entry offsets, 6–7 the ratio of width to frame
    // width. For example, 32 over 64 gives 0.5, and a zero frame size gives 0.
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
    // The frame is rounded here but floored in sprite_get_uvs, so 1.6 means frame 2 here and frame
    // 1 there.
    int32_t frame = Draw_ArgFloatRound(args, 1);
    if (frame < 0) frame = InstanceFrame(self);
    const int32_t index = Arg_Round(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!Sprite_Exists(index) || s == nullptr) {
        Report("Trying to get texture from non-existing sprite.");
        return;
    }
    // Only these two kinds set -1; a missing sprite just reports and returns.
    if (s->m_Kind == SPRITE_KIND_VECTOR || s->m_Kind == SPRITE_KIND_SKELETON) {
        SValue_SetReal(result, -1);
        Report(s->m_Kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                               : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const STexturePageEntry* e = s->GetPageEntry(frame);
    // A frame with a page entry returns that entry's handle; otherwise the sprite's texture id for
    // the frame is returned.
    SValue_SetPointer(result, e ? (intptr_t)Texture_EntryHandle(e) : (intptr_t)s->GetTextureId(frame));
}

FW_BUILTIN(F_BackgroundGetTexture)
{
    const int32_t index = Draw_ArgFloatFloor(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to get texture from non-existing background.");
        return;
    }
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
// The first argument is floored to an integer; the second is read as a bool.
FW_BUILTIN(F_TextureSetInterpolationExt) { GR_SetTextureInterpolationExt(Draw_ArgFloatFloor(args, 0), Arg_Bool(args, 1)); }
FW_BUILTIN(F_TextureSetBlending) { GR_SetTextureBlending(Arg_Bool(args, 0)); }
FW_BUILTIN(F_TextureSetRepeat) { GR_SetTextureRepeat(Arg_Bool(args, 0)); }
FW_BUILTIN(F_TextureSetRepeatExt) { GR_SetTextureRepeatExt(Draw_ArgFloatFloor(args, 0), Arg_Bool(args, 1)); }
FW_BUILTIN(F_TextureGetWidth) { SValue_SetReal(result, Texture_GetWidth(TextureArg(args, 0))); }
FW_BUILTIN(F_TextureGetHeight) { SValue_SetReal(result, Texture_GetHeight(TextureArg(args, 0))); }
FW_BUILTIN(F_TexturePreload) { Texture_Preload(TextureArg(args, 0)); }
// The priority is floored from a float.
FW_BUILTIN(F_TextureSetPriority) { Texture_SetPriority(TextureArg(args, 0), Draw_ArgFloatFloor(args, 1)); }

// The device texture a texture argument names: a texture id in use, or a
// page entry's texture; null for none (-1, a free id, a stale handle).
bool TextureArg(const SValue* args, int32_t index, SDeviceTexture** out)
{
    // Only numeric and pointer kinds are accepted; strings and other kinds report and return
    // false.
    const uint32_t kind = SValue_Kind(&args[index]);
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_PTR) {
        Report("Illegal argument type");
        return false;
    }
    // -1, a free id or a stale handle still return true but with a null texture, so callers can
    // tell a bad type (false) from no texture (true with null).
    const int32_t id = Texture_IdFromHandle((int64_t)Arg_Pointer(args, index));
    *out = Texture_Exists(id) ? Texture_GetDeviceTexture(id) : nullptr;
    return true;
}

FW_BUILTIN(F_TextureSetStage)
{
    SValue_SetReal(result, -1.0);
    // -1 is preset, and it stays the result on every path, success included.
    if (argc != 2) {
        Report("texture_set_stage: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Report("Illegal argument type");
        return;
    }
    SDeviceTexture* texture;
    if (!TextureArg(args, 1, &texture)) return;
    const double stage = args[0].val;
    // The negated test also refuses NaN. Stages run from 0 to below 9, and the int cast truncates,
    // so 8.5 selects stage 8.
    if (!(stage >= 0 && stage < 9)) return;
    // Batched vertices are flushed first so they draw with the texture bound before the change.
    GraphicsFlush();
    TexturesM_SetTexture((int)stage, texture);
}

void TexelSize(SValue* result, int32_t argc, SValue* args, bool width)
{
    // 1.0 is preset and stays the result for a wrong count, a bad type or a missing texture.
    SValue_SetReal(result, 1.0);
    if (argc != 1) return;
    SDeviceTexture* texture;
    if (!TextureArg(args, 0, &texture) || texture == nullptr) return;
    // The texel size is the reciprocal of the pixel size; for example, a 256-wide texture gives
    // 0.00390625.
    SValue_SetReal(result, 1.0 / (width ? TexturesM_Width(texture) : TexturesM_Height(texture)));
}

FW_BUILTIN(F_TextureGetTexelWidth)
{
    TexelSize(result, argc, args, true);
}

FW_BUILTIN(F_TextureGetTexelHeight)
{
    TexelSize(result, argc, args, false);
}

// Rows give the script name, the handler and the argument count.
const SBuiltinBinding kTextureRows[] = {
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
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

} // namespace

// The function at the end of Function_Text.cpp registers this table together with the text
// bindings.
FW_BINDINGS(g_TextureBindings, kTextureRows);
