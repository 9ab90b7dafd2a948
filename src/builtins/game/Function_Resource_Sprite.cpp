// The sprite and background built-ins of the resource group: getters,
// setters, creation from files, the screen, surfaces, colours and
// gradients, copying, merging, alpha from intensity, saving as PNG and
// deleting. The tables and their classes do the work; this file gives
// the script-facing checks, error texts and results.
#include <cstring>

#include "assets/Background_Main.h"
#include "assets/Sprite_Main.h"
#include "base/Bitmap.h"
#include "base/Bitmap32.h"
#include "base/Console.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Resource.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/common/Graphics_PNG.h"
#include "graphics/textures/Graphics_Surface.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

using A = const SValue*;

// Script-facing errors here all go through this with false. The callers return straight after, so
// no result is set on that path.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// ---- helpers on sprites ----------------------------------------------------------------------

// Every instance of the current room (active and deactivated) drawing this
// sprite recomputes its box.
void Sprite_MarkInstancesDirty(int32_t index)
{
    // With no current room there are no instances to mark.
    if (!g_CurrentRoom) return;
    // Deactivated instances are marked too, so a sprite change is not missed by instances outside
    // the active list. Matching is by sprite_index only.
    for (SInstanceList* list : {&g_CurrentRoom->m_Active, &g_CurrentRoom->m_Deactivated})
        for (CInstance* inst = list->m_pFirst; inst; inst = inst->m_pNext)
            if (inst->sprite_index == index) inst->m_BBoxDirty = 1;
}

// The 32-bit image of a grabbed rectangle (the grab freed), or null.
CBitmap32* FromGrab(TBitmap* grabbed, bool removeback, bool smooth)
{
    if (!grabbed) return nullptr;
    // Ownership of grabbed ends here: it is deleted right after conversion whether or not
    // ConstructFromBitmapChoice succeeds, so callers must not touch it afterwards. The last
    // argument is the inverse of removeback.
    CBitmap32* bitmap = CBitmap32::ConstructFromBitmapChoice(grabbed, removeback, smooth, !removeback);
    delete grabbed;
    return bitmap;
}

// Frame i of the sprite as RGBA bytes for the PNG writer, or null.
uint8_t* FrameBytes(const CBitmap32* bitmap)
{
    if (!bitmap || !bitmap->GetPixels()) return nullptr;
    // The pixel count is formed in 64 bits, so width times height cannot overflow before the byte
    // size is taken.
    int64_t n = (int64_t)bitmap->GetWidth() * bitmap->GetHeight();
    auto* bytes = (uint8_t*)MemoryManager_AllocNoClear((size_t)n * 4);
    const uint32_t* p = bitmap->GetPixels();
    for (int64_t i = 0; i < n; i++) {
        uint32_t c = p[i];
        // Each 32-bit pixel is reordered so its top byte goes last: 0x80FF0000 becomes the bytes
        // FF 00 00 80.
        bytes[i * 4 + 0] = (uint8_t)(c >> 16);
        bytes[i * 4 + 1] = (uint8_t)(c >> 8);
        bytes[i * 4 + 2] = (uint8_t)c;
        bytes[i * 4 + 3] = (uint8_t)(c >> 24);
    }
    // The caller owns the buffer and frees it with MemoryManager_Free.
    return bytes;
}

bool SaveBitmap(const CBitmap32* bitmap, const char* fname)
{
    uint8_t* bytes = FrameBytes(bitmap);
    // No bitmap or no pixels gives false without writing. Otherwise the PNG writer's own result is
    // returned, and the byte buffer is freed whichever way the write goes.
    if (!bytes) return false;
    bool ok = write_png_file(fname, bytes, bitmap->GetWidth(), bitmap->GetHeight());
    MemoryManager_Free(bytes);
    return ok;
}

// The kind checks shared by sprite_assign and sprite_merge.
bool KindsAllowed(const char* op, const CSprite* dst, const CSprite* src)
{
    char text[160];
    // The tests run vector before skeleton and destination before source, and only the first match
    // is reported. For example, a skeleton destination with a vector source reports the
    // source-is-vector message.
    if (dst->m_Kind == SPRITE_KIND_VECTOR) {
        // op becomes the message prefix; snprintf cuts the text to fit the 160-byte buffer.
        snprintf(text, sizeof text, "%s: not supported for vector sprites - destination sprite is a vector sprite", op);
    } else if (src->m_Kind == SPRITE_KIND_VECTOR) {
        snprintf(text, sizeof text, "%s: not supported for vector sprites - source sprite is a vector sprite", op);
    } else if (dst->m_Kind == SPRITE_KIND_SKELETON) {
        snprintf(text, sizeof text,
                 "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", op);
    } else if (src->m_Kind == SPRITE_KIND_SKELETON) {
        snprintf(text, sizeof text, "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite",
                 op);
    } else {
        return true;
    }
    Report(text);
    return false;
}

// ---- sprite getters and setters --------------------------------------------------------------

template <typename G>
void SpriteGetter(SValue* result, A args, G get)
{
    // -1 is set first and overwritten only for an existing sprite, so get never sees a null
    // pointer.
    SValue_SetReal(result, -1.0);
    if (CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0))) SValue_SetReal(result, (double)get(s));
}

// This defines a whole built-in from one field expression. The lambda captures nothing, so expr
// can use only s.
#define SPRITE_GETTER(fn, expr) \
    FW_BUILTIN(fn) { SpriteGetter(result, args, [](CSprite* s) { return (expr); }); }

FW_BUILTIN(F_SpriteExists) { SValue_SetReal(result, Sprite_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_SpriteGetName) { SValue_SetString(result, Sprite_GetName(Arg_RoundOrZero(args, 0))); }
// The getters made by this macro give flag fields as 1 or 0 and numeric fields as they are, and -1
// for a missing sprite.
SPRITE_GETTER(F_SpriteGetNumber, s->m_FrameCount)
SPRITE_GETTER(F_SpriteGetWidth, s->m_Width)
SPRITE_GETTER(F_SpriteGetHeight, s->m_Height)
SPRITE_GETTER(F_SpriteGetTransparent, s->m_Transparent ? 1 : 0)
SPRITE_GETTER(F_SpriteGetSmooth, s->m_Smooth ? 1 : 0)
SPRITE_GETTER(F_SpriteGetPreload, s->m_Preload ? 1 : 0)
SPRITE_GETTER(F_SpriteGetXOffset, s->m_XOrigin)
SPRITE_GETTER(F_SpriteGetYOffset, s->m_YOrigin)
SPRITE_GETTER(F_SpriteGetBBoxMode, s->m_BBoxMode)
SPRITE_GETTER(F_SpriteGetBBoxLeft, s->m_BBoxLeft)
SPRITE_GETTER(F_SpriteGetBBoxRight, s->m_BBoxRight)
SPRITE_GETTER(F_SpriteGetBBoxTop, s->m_BBoxTop)
SPRITE_GETTER(F_SpriteGetBBoxBottom, s->m_BBoxBottom)
SPRITE_GETTER(F_SpriteGetPrecise, s->m_Precise ? 1 : 0)

FW_BUILTIN(F_SpriteSetOffset)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    // The origin is stored as rounded integers, and the cull radius is recomputed right after the
    // change, before instances are flagged.
    s->m_XOrigin = Arg_RoundOrZero(args, 1);
    s->m_YOrigin = Arg_RoundOrZero(args, 2);
    s->ComputeCullRadius();
    Sprite_MarkInstancesDirty(index);
}

FW_BUILTIN(F_SpriteSetBBoxMode)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    int32_t mode = Arg_RoundOrZero(args, 1);
    // Only modes 0, 1 and 2 are applied, and only when they differ from the current one. Any other
    // value is ignored silently, yet instances are still flagged.
    if (mode >= 0 && mode <= 2 && mode != s->m_BBoxMode) s->SetBBoxMode(mode);
    Sprite_MarkInstancesDirty(index);
}

FW_BUILTIN(F_SpriteSetBBox)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    s->SetBBox(Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4));
    Sprite_MarkInstancesDirty(index);
}

FW_BUILTIN(F_SpriteSetPrecise)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    bool precise = Arg_BoolOrFalse(args, 1);
    // Turning precision on is refused only for a non-bitmap sprite with no masks. Turning it off
    // is never refused.
    if (s->m_Kind != SPRITE_KIND_BITMAP && s->m_MaskCount == 0 && precise) {
        Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
        return;
    }
    s->SetPrecise(precise);
    Sprite_MarkInstancesDirty(index);
}

// ---- sprite creation and change --------------------------------------------------------------

FW_BUILTIN(F_SpriteAdd)
{
    const char* name = Arg_StringOrNull(args, 0);
    // A non-string file name gives -1. Otherwise the result is Sprite_Add's return, with the third
    // and sixth parameters fixed at false here.
    SValue_SetReal(result, -1.0);
    if (!name) return;
    SValue_SetReal(result, Sprite_Add(name, Arg_RoundOrZero(args, 1), false, Arg_BoolOrFalse(args, 2),
                                      Arg_BoolAboveOrFalse(args, 3), false, Arg_RoundOrZero(args, 4),
                                      Arg_RoundOrZero(args, 5)));
}

FW_BUILTIN(F_SpriteReplace)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    if (!Sprite_Exists(index)) {
        Report("Trying to replace non-existing sprite.");
        return;
    }
    // The count test comes after the existence test, so a missing sprite is reported even with a
    // wrong argument count. Only exactly seven arguments pass.
    if (argc != 7) {
        Report("sprite_replace: illegal argument count");
        return;
    }
    // Arguments 0 and 2 to 6 must be reals, and argument 1 must be a string with a non-null
    // pointer.
    bool typesOk = SValue_IsReal(&args[0]) && SValue_IsString(&args[1]) && args[1].str;
    for (int32_t i = 2; i < 7; i++) typesOk = typesOk && SValue_IsReal(&args[i]);
    if (!typesOk) {
        Report("sprite_replace: illegal argument type");
        return;
    }
    // The file name is read directly from args[1].str, already checked to be non-null. The fourth
    // and seventh parameters are fixed at true here, where sprite_add passes false.
    bool ok = Sprite_Replace(index, args[1].str, Arg_RoundOrZero(args, 2), true, Arg_BoolOrFalse(args, 3),
                             Arg_BoolAboveOrFalse(args, 4), true, Arg_RoundOrZero(args, 5), Arg_RoundOrZero(args, 6));
    SValue_SetReal(result, ok ? 1.0 : 0.0);
}

void CreateSprite(SValue* result, TBitmap* grabbed, bool removeback, bool smooth, bool preload, int32_t xorig,
                  int32_t yorig, int32_t index)
{
    // The index is the result even when the grab failed, so the script gets an empty sprite rather
    // than -1.
    SValue_SetReal(result, index);
    if (!grabbed) return;
    // The index comes from Sprite_AddEmpty in the caller. grabbed is deleted once the frame is
    // built from it, so the caller hands over ownership.
    Sprite_Get(index)->CreateFromBitmap(grabbed, true, removeback, smooth, preload, xorig, yorig, !removeback);
    delete grabbed;
}

FW_BUILTIN(F_SpriteCreateFromScreen)
{
    // The empty sprite is added before grabbing, so a failed grab still leaves it in the table.
    int32_t index = Sprite_AddEmpty();
    TBitmap* grabbed = GR_GrabScreen(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                     Arg_RoundOrZero(args, 3));
    // Screen grabs are created with preload true; the surface form passes false.
    CreateSprite(result, grabbed, Arg_BoolAboveOrFalse(args, 4), Arg_BoolAboveOrFalse(args, 5), true,
                 Arg_RoundOrZero(args, 6), Arg_RoundOrZero(args, 7), index);
}

FW_BUILTIN(F_SpriteCreateFromSurface)
{
    int32_t index = Sprite_AddEmpty();
    TBitmap* grabbed = Surface_ToBitmap(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                        Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4));
    CreateSprite(result, grabbed, Arg_BoolAboveOrFalse(args, 5), Arg_BoolAboveOrFalse(args, 6), false,
                 Arg_RoundOrZero(args, 7), Arg_RoundOrZero(args, 8), index);
}

// at is the index of the removeback argument, with smooth right after it. The screen grab reads
// four rectangle arguments (1 to 4), so its flags sit at 5 and 6. The surface form reads five (1
// to 5), so its flags sit at 6 and 7.
void AddFrame(const char* op, A args, int32_t at, bool fromSurface)
{
    CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0));
    if (!s) {
        Report("Trying to add to non-existing sprite.");
        return;
    }
    if (s->m_Kind != SPRITE_KIND_BITMAP) {
        char text[96];
        snprintf(text, sizeof text, "%s: not supported with vector sprites", op);
        Report(text);
        return;
    }
    TBitmap* grabbed =
        fromSurface ? Surface_ToBitmap(Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3),
                                       Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5))
                    : GR_GrabScreen(Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3),
                                    Arg_RoundOrZero(args, 4));
    // A failed grab returns silently, with no error and no frame added.
    if (!grabbed) return;
    bool removeback = Arg_BoolAboveOrFalse(args, at), smooth = Arg_BoolAboveOrFalse(args, at + 1);
    s->AddFrameFromBitmap(grabbed, removeback, smooth, !removeback);
    // The grabbed bitmap is owned here and is deleted once the frame is added.
    delete grabbed;
    Sprite_MarkInstancesDirty(Arg_RoundOrZero(args, 0));
}

FW_BUILTIN(F_SpriteAddFromScreen) { AddFrame("sprite_add_from_screen", args, 5, false); }
FW_BUILTIN(F_SpriteAddFromSurface) { AddFrame("sprite_add_from_surface", args, 6, true); }

FW_BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* dst = Sprite_Get(Arg_RoundOrZero(args, 0));
    CSprite* src = Sprite_Get(Arg_RoundOrZero(args, 1));
    // A missing sprite on either side is skipped silently, unlike the kind checks below, which
    // report.
    if (!dst || !src) return;
    if (dst->m_Kind != SPRITE_KIND_BITMAP) {
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (src->m_Kind != SPRITE_KIND_BITMAP) {
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from "
               "is a vector sprite");
        return;
    }
    dst->SetAlphaFromSprite(src);
}

FW_BUILTIN(F_SpriteCollisionMask)
{
    CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0));
    if (!s) {
        Report("Trying to change collision mask of non-existing sprite.");
        return;
    }
    if (s->m_Kind != SPRITE_KIND_BITMAP) {
        Report("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // Precision and the separate-masks flag are set on the sprite before the masks are built.
    // Arguments 2 to 8 are passed through rounded.
    s->m_Precise = 1;
    s->m_SeparateMasks = Arg_BoolAboveOrFalse(args, 1);
    s->BuildCollisionMask(Arg_BoolAboveOrFalse(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3),
                          Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5), Arg_RoundOrZero(args, 6),
                          Arg_RoundOrZero(args, 7), Arg_RoundOrZero(args, 8));
    Sprite_MarkInstancesDirty(Arg_RoundOrZero(args, 0));
}

FW_BUILTIN(F_SpriteDuplicate)
{
    CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0));
    if (!s) return Report("Trying to duplicate non-existing sprite.");
    // Vector and skeleton sprites are refused, each with its own message, before Sprite_Duplicate
    // is called.
    if (s->m_Kind == SPRITE_KIND_VECTOR) return Report("sprite_duplicate: not supported for vector sprites");
    if (s->m_Kind == SPRITE_KIND_SKELETON) return Report("sprite_duplicate: not supported for skeleton based sprites");
    int32_t copy = Sprite_Duplicate(Arg_RoundOrZero(args, 0));
    // A negative return from Sprite_Duplicate leaves the result untouched instead of passing the
    // failure on.
    if (copy >= 0) SValue_SetReal(result, copy);
}

FW_BUILTIN(F_SpriteAssign)
{
    CSprite* dst = Sprite_Get(Arg_RoundOrZero(args, 0));
    CSprite* src = Sprite_Get(Arg_RoundOrZero(args, 1));
    if (!dst) return Report("Cannot assign to non-existing sprite");
    if (!src) return Report("Cannot assign from non-existing sprite");
    if (!KindsAllowed("sprite_assign", dst, src)) return;
    // A refused Sprite_Assign reports, but the result is still set to 0 here. The earlier checks
    // return without setting it.
    if (!Sprite_Assign(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1))) Report("Error assigning a sprite.");
    SValue_SetReal(result, 0.0);
}

FW_BUILTIN(F_SpriteMerge)
{
    CSprite* dst = Sprite_Get(Arg_RoundOrZero(args, 0));
    CSprite* src = Sprite_Get(Arg_RoundOrZero(args, 1));
    if (!dst) return Report("Trying to merge to non-existing sprite.");
    if (!src) return Report("Trying to merge from non-existing sprite.");
    if (!KindsAllowed("sprite_merge", dst, src)) return;
    // The merge happens only after both sprites exist and KindsAllowed passes, and only the
    // destination's instances are flagged.
    dst->Merge(src);
    Sprite_MarkInstancesDirty(Arg_RoundOrZero(args, 0));
}

// There is no existence check: a missing index yields whatever Sprite_Delete returns, as 1 or 0.
FW_BUILTIN(F_SpriteDelete) { SValue_SetReal(result, Sprite_Delete(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }

FW_BUILTIN(F_SpriteSave)
{
    CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0));
    // The checks run in order: existence, file name, then kind. An empty name counts as missing.
    if (!s) return Report("Trying to save non-existing sprite bitmap.");
    const char* fname = Arg_StringOrNull(args, 2);
    if (!fname || !fname[0]) return Report("Trying to save sprite bitmap to empty image file name.");
    if (s->m_Kind != SPRITE_KIND_BITMAP) return Report("sprite_save: not supported for vector sprites");
    // The frame index is the second argument and the file name the third. The bitmap from
    // GetFrameBitmap is owned here and deleted after writing.
    TBitmap* bitmap = s->GetFrameBitmap(Arg_RoundOrZero(args, 1));
    if (!bitmap) {
        g_DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(fname, bitmap->m_pPixels, bitmap->GetWidth(), bitmap->GetHeight());
    delete bitmap;
}

FW_BUILTIN(F_SpriteSaveStrip)
{
    CSprite* s = Sprite_Get(Arg_RoundOrZero(args, 0));
    if (!s) return Report("Trying to save non-existing sprite bitmap.");
    const char* fname = Arg_StringOrNull(args, 1);
    if (!fname || !fname[0]) return Report("Trying to save sprite bitmap to empty image file name.");
    if (s->m_Kind != SPRITE_KIND_BITMAP) return Report("sprite_save_strip: not supported for vector sprites");
    // The strip lays the frames side by side at the sprite's size. For example, 3 frames of 16 by
    // 8 give a 48 by 8 image, with frame f starting at column f times 16.
    int32_t frames = s->m_FrameCount, w = s->m_Width, h = s->m_Height;
    if (frames <= 0) return;
    // The size is checked in 64 bits before allocation; a refused size returns without any
    // message.
    if (!Image_SizeAllowed((int64_t)w * frames, h)) return;
    CBitmap32* strip = CBitmap32::ConstructFilled(w * frames, h, 0);
    uint32_t* out = strip->GetPixels();
    // Every pixel starts as 0xFF000000, full alpha with zero colour bits, so any area a smaller
    // frame does not cover is saved opaque rather than clear.
    for (int64_t i = 0; i < (int64_t)w * frames * h; i++) out[i] = 0xFF000000u;
    for (int32_t f = 0; f < frames; f++) {
        // Frames are read only when the sprite owns its bitmaps and f is within m_BitmapCount. Any
        // missing frame abandons the whole strip, and no file is written.
        const CBitmap32* b = s->OwnsFrameBitmaps() && f < s->m_BitmapCount ? s->m_ppBitmaps[f] : nullptr;
        if (!b || !b->GetPixels()) {
            g_DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            delete strip;
            return;
        }
        // Each frame is clipped to the sprite's width and height, and row y of frame f goes to
        // offset y*w*frames + f*w. With w 16 and 3 frames, row 2 of frame 1 starts at 2*48+16 =
        // 112.
        int32_t bw = b->GetWidth() < w ? b->GetWidth() : w, bh = b->GetHeight() < h ? b->GetHeight() : h;
        for (int32_t y = 0; y < bh; y++)
            std::memcpy(out + (int64_t)y * w * frames + (int64_t)f * w, b->GetPixels() + (int64_t)y * b->GetWidth(),
                        (size_t)bw * 4);
    }
    SaveBitmap(strip, fname);
    delete strip;
}

FW_BUILTIN(F_Unsupported)
{
    // This is bound to the add and replace-from-resource names in the table. It prints a console
    // message and answers -1.
    g_DebugConsole->Output("unsupported function");
    SValue_SetReal(result, -1.0);
}

// This is bound to the cache-size names and sprite_get_tpe. It answers 0 and does nothing else.
FW_BUILTIN(F_Nothing) { SValue_SetReal(result, 0.0); }

// ---- backgrounds -----------------------------------------------------------------------------

template <typename G>
void BackgroundGetter(SValue* result, A args, G get)
{
    // Like the sprite getters, this sets -1 first and overwrites it only for an existing
    // background.
    SValue_SetReal(result, -1.0);
    if (CBackground* b = Background_Get(Arg_RoundOrZero(args, 0))) SValue_SetReal(result, (double)get(b));
}

FW_BUILTIN(F_BackgroundExists)
{
    SValue_SetReal(result, Background_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0);
}
FW_BUILTIN(F_BackgroundGetName) { SValue_SetString(result, Background_GetName(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_BackgroundGetWidth) { BackgroundGetter(result, args, [](CBackground* b) { return b->m_Width; }); }
FW_BUILTIN(F_BackgroundGetHeight) { BackgroundGetter(result, args, [](CBackground* b) { return b->m_Height; }); }
FW_BUILTIN(F_BackgroundGetTransparent)
{
    BackgroundGetter(result, args, [](CBackground* b) { return b->m_Transparent ? 1 : 0; });
}
FW_BUILTIN(F_BackgroundGetSmooth) { BackgroundGetter(result, args, [](CBackground* b) { return b->m_Smooth ? 1 : 0; }); }
FW_BUILTIN(F_BackgroundGetPreload) { BackgroundGetter(result, args, [](CBackground* b) { return b->m_Preload ? 1 : 0; }); }

FW_BUILTIN(F_BackgroundSetAlphaFromBackground)
{
    CBackground* dst = Background_Get(Arg_RoundOrZero(args, 0));
    CBackground* src = Background_Get(Arg_RoundOrZero(args, 1));
    // Missing backgrounds are skipped silently. Both must already have their own bitmap, otherwise
    // a console message is printed and nothing changes.
    if (!dst || !src) return;
    if (!dst->m_pBitmap || !src->m_pBitmap) {
        g_DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    // The alpha is derived from the source bitmap's intensity, and the texture is rebuilt from the
    // changed bitmap right after.
    dst->m_pBitmap->AlphaFromIntensity(src->m_pBitmap);
    dst->InitTexture();
}

// The background takes over the bitmap as its own image (the page entry
// forgotten) and makes its texture.

FW_BUILTIN(F_BackgroundCreateColour)
{
    int32_t index = Background_AddEmpty();
    // The new index is set as the result before the size check, so a refused size still returns an
    // empty background.
    SValue_SetReal(result, index);
    int32_t w = Arg_RoundOrZero(args, 0), h = Arg_RoundOrZero(args, 1);
    // Sizes below 1 are checked as 1 but passed on unchanged. For example, w 0 and h 5 are checked
    // as 1 by 5, while CreateColour still receives 0 and 5.
    if (!Image_SizeAllowed(w < 1 ? 1 : w, h < 1 ? 1 : h)) return;
    // The colour argument is rounded and then reinterpreted as an unsigned 32-bit value.
    Background_Get(index)->CreateColour(w, h, (uint32_t)Arg_RoundOrZero(args, 2), true);
}

FW_BUILTIN(F_BackgroundCreateGradient)
{
    int32_t index = Background_AddEmpty();
    SValue_SetReal(result, index);
    int32_t w = Arg_RoundOrZero(args, 0), h = Arg_RoundOrZero(args, 1);
    if (!Image_SizeAllowed(w < 1 ? 1 : w, h < 1 ? 1 : h)) return;
    // Two colours as unsigned values, then the rounded fifth argument, go to CreateGradient.
    Background_Get(index)->CreateGradient(w, h, (uint32_t)Arg_RoundOrZero(args, 2), (uint32_t)Arg_RoundOrZero(args, 3),
                                          Arg_RoundOrZero(args, 4), true);
}

void CreateBackground(SValue* result, TBitmap* grabbed, bool removeback, bool smooth, int32_t index)
{
    // As with sprites, the index is returned even when the grab or the conversion fails. FromGrab
    // has already freed the grab in every non-null case.
    SValue_SetReal(result, index);
    CBitmap32* bitmap = FromGrab(grabbed, removeback, smooth);
    // SetBitmap receives the converted bitmap only when the conversion produced one.
    if (bitmap) Background_Get(index)->SetBitmap(bitmap, removeback, smooth, false);
}

FW_BUILTIN(F_BackgroundCreateFromScreen)
{
    int32_t index = Background_AddEmpty();
    TBitmap* grabbed = GR_GrabScreen(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                     Arg_RoundOrZero(args, 3));
    // Screen grabs read their flags from arguments 4 and 5, and surface grabs from 5 and 6, after
    // their rectangle arguments.
    CreateBackground(result, grabbed, Arg_BoolAboveOrFalse(args, 4), Arg_BoolAboveOrFalse(args, 5), index);
}

FW_BUILTIN(F_BackgroundCreateFromSurface)
{
    int32_t index = Background_AddEmpty();
    TBitmap* grabbed = Surface_ToBitmap(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                        Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4));
    CreateBackground(result, grabbed, Arg_BoolAboveOrFalse(args, 5), Arg_BoolAboveOrFalse(args, 6), index);
}

FW_BUILTIN(F_BackgroundAdd)
{
    // A non-string file name gives -1. Otherwise the result is Background_Add's return, with its
    // last parameter fixed at true.
    SValue_SetReal(result, -1.0);
    const char* name = Arg_StringOrNull(args, 0);
    if (!name) return;
    SValue_SetReal(result, Background_Add(name, Arg_BoolOrFalse(args, 1), Arg_BoolOrFalse(args, 2), true));
}

FW_BUILTIN(F_BackgroundReplace)
{
    const int32_t index = Arg_RoundOrZero(args, 0);
    if (!Background_Exists(index)) return Report("Trying to replace non-existing background.");
    // A web address gives 0 at once: its image arrives with the image loaded event.
    SValue_SetReal(result, Background_Replace(index, Arg_StringOrNull(args, 1), Arg_BoolOrFalse(args, 2),
                                              Arg_BoolOrFalse(args, 3), true)
                               ? 1.0
                               : 0.0);
}

FW_BUILTIN(F_BackgroundDelete)
{
    if (!Background_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to delete non-existing background.");
    SValue_SetReal(result, Background_Delete(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0);
}

FW_BUILTIN(F_BackgroundDuplicate)
{
    if (!Background_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to duplicate non-existing background.");
    // Only a non-negative copy index becomes the result; a failure leaves the result untouched.
    int32_t copy = Background_Duplicate(Arg_RoundOrZero(args, 0));
    if (copy >= 0) SValue_SetReal(result, copy);
}

FW_BUILTIN(F_BackgroundAssign)
{
    // There are no existence checks here. Any failure of Background_Assign reports one message,
    // and the result is 0 either way.
    if (!Background_Assign(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1))) Report("Error assigning a background.");
    SValue_SetReal(result, 0.0);
}

FW_BUILTIN(F_BackgroundSave)
{
    CBackground* b = Background_Get(Arg_RoundOrZero(args, 0));
    if (!b) return Report("Trying to save non-existing background bitmap.");
    const char* fname = Arg_StringOrNull(args, 1);
    if (!fname || !fname[0]) return Report("Trying to save background bitmap to empty image file name.");
    // A background without its own bitmap pixels writes nothing and notes this on the console.
    if (!b->m_pBitmap || !b->m_pBitmap->GetPixels()) {
        g_DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    SaveBitmap(b->m_pBitmap, fname);
}

// Each entry is a name, a handler and an argument count. sprite_name and background_name share the
// handlers of their get_name forms, and both spellings of background_create_colour share one
// handler.
const SBuiltinBinding kHandlers[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_Nothing, 2},
    {"sprite_set_cache_size_ext", F_Nothing, 3},
    {"sprite_get_tpe", F_Nothing, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};

} // namespace

FW_BINDINGS(g_ResourceSpriteBindings, kHandlers);
