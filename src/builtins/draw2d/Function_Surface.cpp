// The surface built-ins: creating, resizing, freeing and querying surfaces,
// directing drawing into them, drawing them, saving them as PNG files,
// reading pixels back and copying rectangles; the application surface's
// switches and place in the window. Reports are non-fatal run-time errors; the result is the
// preset real 0 unless a handler says otherwise.
#include <cmath>
#include <cstring>

#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "builtins/core/Function_Results.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/common/Graphics_PNG.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/textures/ViewPort.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// The colour passed by the plain draw forms that take no colour argument (stretched, part, tiled),
// so the image is drawn without tint.
constexpr uint32_t WHITE = 0xFFFFFF;
// The upper bound on either side, in pixels; only surface_resize checks it.
constexpr int32_t MAX_SURFACE_SIZE = 8192;
const char* const kNoSurface = "Trying to use non-existing surface.";

void Report(const char* message) { Code_Error_Runtime(message, false); }

// The surface id argument, checked; false after the report.
bool Checked(int32_t id)
{
    // On a missing id the report is raised here, so callers just return and leave the result as it
    // was.
    if (Surface_Exists(id)) return true;
    Report(kNoSurface);
    return false;
}

// The current room's size, as floats, or 0 by 0 when there is no current room; the tiled draws use
// it as the area to fill.
void RoomArea(float* w, float* h)
{
    *w = g_CurrentRoom ? (float)g_CurrentRoom->room_width : 0.0f;
    *h = g_CurrentRoom ? (float)g_CurrentRoom->room_height : 0.0f;
}

// Two lookups: surface id to texture id, then texture id to device texture. The result can be
// null, which SavePart and PixelAt test before reading.
SDeviceTexture* DeviceTextureOf(int32_t id) { return Texture_GetDeviceTexture(Surface_GetTexture(id)); }

FW_BUILTIN(F_SurfaceCreate)
{
    // The dimensions are tested on the raw reals; the size handed on is rounded separately.
    // Because of the negated comparisons, 0, negatives and NaN all fail.
    const double w = Arg_Real(args, 0), h = Arg_Real(args, 1);
    if (!(w > 0) || !(h > 0)) {
        Report("Invalid surface dimensions");
        return;
    }
    SValue_SetReal(result, Surface_Create(Arg_Round(args, 0), Arg_Round(args, 1), -1));
}

FW_BUILTIN(F_SurfaceCreateExt)
{
    // The result is set to -1 before the report so the script gets a failure value.
    SValue_SetReal(result, -1.0);
    Report("surface_create_ext() not supported");
}

FW_BUILTIN(F_SurfaceResize)
{
    // Exactly three arguments are needed; the bound count alone does not guarantee that here.
    if (argc != 3) {
        Report("Invalid argument count");
        return;
    }
    // All three must already be reals; strings or other kinds are refused without conversion.
    for (int i = 0; i < 3; ++i)
        if (SValue_Kind(&args[i]) != VALUE_REAL) {
            Report("Invalid arguments");
            return;
        }
    const double w = args[1].val, h = args[2].val;
    // Allowed range is above 0 and at most 8192. NaN fails the first two tests, so it is refused
    // too.
    if (!(w > 0) || !(h > 0) || w > MAX_SURFACE_SIZE || h > MAX_SURFACE_SIZE) {
        Report("Invalid surface dimensions");
        return;
    }
    // Ids and sizes are truncated here, e.g. 100.9 becomes 100, whereas the draw built-ins round
    // ids.
    const int32_t id = Arg_Trunc(args, 0), width = Arg_Trunc(args, 1), height = Arg_Trunc(args, 2);
    // A width between 0 and 1 truncates to 0: refused like 0 itself.
    if (width <= 0 || height <= 0) {
        Report("Invalid surface dimensions");
        return;
    }
    // The application surface is tested before the existence check. It is not resized now: the
    // size is stored and the pending flag set for later use, and 1 is returned at once.
    if (id == g_ApplicationSurface) {
        g_ApplicationSurfaceResizePending = true;
        g_ApplicationSurfaceResizeWidth = width;
        g_ApplicationSurfaceResizeHeight = height;
        SValue_SetReal(result, 1.0);
        return;
    }
    if (!Surface_Exists(id)) {
        Report("Surface does not exist");
        return;
    }
    // 1 when Surface_Resize succeeds, 0 when it fails.
    SValue_SetReal(result, Surface_Resize(id, width, height) ? 1.0 : 0.0);
}

// No existence check and no report; the id is rounded and passed straight through.
FW_BUILTIN(F_SurfaceFree) { Surface_Free(Arg_Round(args, 0), false); }
FW_BUILTIN(F_SurfaceExists) { SValue_SetReal(result, Surface_Exists(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_SurfaceGetWidth) { SValue_SetReal(result, Surface_GetWidth(Arg_Round(args, 0))); }
FW_BUILTIN(F_SurfaceGetHeight) { SValue_SetReal(result, Surface_GetHeight(Arg_Round(args, 0))); }
FW_BUILTIN(F_SurfaceGetTexture) { SValue_SetPointer(result, Surface_GetTexture(Arg_Round(args, 0))); }
// The plain form targets stage 0. The id is truncated, so 2.6 names surface 2 here, while
// draw_surface rounds it to 3.
FW_BUILTIN(F_SurfaceSetTarget) { SValue_SetReal(result, Surface_SetTarget(0, Arg_Trunc(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_SurfaceSetTargetExt)
{
    // The first argument is the stage index and the second the surface id, both truncated.
    SValue_SetReal(result, Surface_SetTarget(Arg_Trunc(args, 0), Arg_Trunc(args, 1)) ? 1.0 : 0.0);
}
FW_BUILTIN(F_SurfaceResetTarget) { SValue_SetReal(result, Surface_ResetTarget() ? 1.0 : 0.0); }

FW_BUILTIN(F_DrawSurface)
{
    const int32_t id = Arg_Round(args, 0);
    // Nothing is drawn for a missing surface; Checked has already reported it.
    if (Checked(id)) Surface_Draw(id, Arg_Float(args, 1), Arg_Float(args, 2));
}

FW_BUILTIN(F_DrawSurfaceExt)
{
    const int32_t id = Arg_Round(args, 0);
    if (Checked(id))
        Surface_DrawExt(id, Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                        Arg_Float(args, 5), Arg_Round(args, 6), Arg_Float(args, 7));
}

FW_BUILTIN(F_DrawSurfaceStretched)
{
    const int32_t id = Arg_Round(args, 0);
    if (Checked(id))
        Surface_DrawStretched(id, Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), WHITE,
                              GR_GetAlpha());
}

FW_BUILTIN(F_DrawSurfaceStretchedExt)
{
    const int32_t id = Arg_Round(args, 0);
    if (Checked(id))
        Surface_DrawStretched(id, Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                              Arg_Round(args, 5), Arg_Float(args, 6));
}

FW_BUILTIN(F_DrawSurfacePart)
{
    // No Checked call here. The plain part form fills the ext-only values with scale 1 and 1,
    // white and the current alpha.
    Surface_DrawPart(Arg_Trunc(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                     Arg_Float(args, 5), Arg_Float(args, 6), 1, 1, WHITE, GR_GetAlpha());
}

FW_BUILTIN(F_DrawSurfacePartExt)
{
    Surface_DrawPart(Arg_Trunc(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                     Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8), Arg_Round(args, 9),
                     Arg_Float(args, 10));
}

FW_BUILTIN(F_DrawSurfaceGeneral)
{
    const int32_t id = Arg_Round(args, 0);
    if (Checked(id))
        Surface_DrawGeneral(id, Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                            Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8),
                            Arg_Float(args, 9), Arg_Round(args, 10), Arg_Round(args, 11), Arg_Round(args, 12),
                            Arg_Round(args, 13), Arg_Float(args, 14));
}

FW_BUILTIN(F_DrawSurfaceTiled)
{
    const int32_t id = Arg_Round(args, 0);
    if (!Checked(id)) return;
    float w, h;
    RoomArea(&w, &h);
    // The area runs from 0,0 to the room size, with scale 1, white and the current alpha for the
    // plain form.
    Surface_DrawTiled(id, Arg_Float(args, 1), Arg_Float(args, 2), 1, 1, true, true, 0, 0, w, h, WHITE, GR_GetAlpha());
}

FW_BUILTIN(F_DrawSurfaceTiledExt)
{
    const int32_t id = Arg_Round(args, 0);
    if (!Checked(id)) return;
    float w, h;
    RoomArea(&w, &h);
    Surface_DrawTiled(id, Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), true, true, 0,
                      0, w, h, Arg_Round(args, 5), Arg_Float(args, 6));
}

// Writes the rectangle of a surface as a PNG file (alpha as it is).
void SavePart(const SValue* args, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The id is checked first, so a missing surface is reported even when the file name is also
    // bad.
    const int32_t id = Arg_Round(args, 0);
    if (!Checked(id)) return;
    // A name that is not a string is refused like an empty one.
    const char* name = Arg_StringOrNull(args, 1);
    // Both null (a non-string argument) and "" lead to the same report.
    if (name == nullptr || name[0] == '\0') {
        Report("Trying to save surface to empty image file name.");
        return;
    }
    SDeviceTexture* texture = DeviceTextureOf(id);
    // A missing device texture or an empty or negative rectangle writes nothing and raises no
    // report.
    if (texture == nullptr || w <= 0 || h <= 0) return;
    // The returned buffer belongs to this function and is released below once the file is written.
    uint32_t* pixels = Graphics_ReadTextureRect(texture, x, y, w, h);
    if (pixels == nullptr) return;
    // Red and blue are swapped in place before encoding, to match the channel order write_png_file
    // is given.
    Pixels_SwapRedBlue(pixels, w, h);
    write_png_file(name, pixels, w, h);
    // The buffer is freed on every path that reads it, whatever write_png_file did.
    MemoryManager_Free(pixels);
}

FW_BUILTIN(F_SurfaceSave)
{
    const int32_t id = Arg_Round(args, 0);
    // Saves the whole surface. For a missing id these sizes are never used, because SavePart
    // reports and returns first.
    SavePart(args, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

FW_BUILTIN(F_SurfaceSavePart)
{
    // The rectangle arguments are floats, rounded to whole pixels.
    SavePart(args, Draw_ArgFloatRound(args, 2), Draw_ArgFloatRound(args, 3), Draw_ArgFloatRound(args, 4),
             Draw_ArgFloatRound(args, 5));
}

// The pixel as a script colour 0xBBGGRR with the alpha in the top byte.
double PixelAt(const SValue* args)
{
    // Any failure (missing surface, no device texture, failed read) yields 0, which cannot be told
    // apart from a transparent black pixel.
    const int32_t id = Arg_Round(args, 0);
    if (!Checked(id)) return 0;
    SDeviceTexture* texture = DeviceTextureOf(id);
    if (texture == nullptr) return 0;
    // The coordinates are rounded, and a single 1×1 block is read.
    uint32_t* block = Graphics_ReadTextureRect(texture, Draw_ArgFloatRound(args, 1), Draw_ArgFloatRound(args, 2), 1, 1);
    if (block == nullptr) return 0;
    const uint32_t argb = block[0];
    MemoryManager_Free(block);
    // Alpha and green stay where they are; red and blue trade bytes. For example, 0x80FF2010 keeps
    // 0x80002000, gains 0xFF from red and 0x100000 from blue, and becomes 0x801020FF.
    const uint32_t abgr = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
    // A double holds every 32-bit unsigned value exactly, so the alpha byte survives.
    return (double)abgr;
}

// Only the low 24 bits are kept, dropping alpha: 0x801020FF becomes 0x1020FF.
FW_BUILTIN(F_SurfaceGetPixel) { SValue_SetReal(result, (double)((uint32_t)PixelAt(args) & 0xFFFFFFu)); }
FW_BUILTIN(F_SurfaceGetPixelExt) { SValue_SetReal(result, PixelAt(args)); }

void Copy(int32_t dest, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t w, int32_t h)
{
    // The destination is checked first. If it is missing, || stops there, so the source is not
    // checked and only one report is raised.
    if (!Checked(dest) || !Checked(source)) return;
    Graphics_CopyTextureRect(DeviceTextureOf(dest), x, y, DeviceTextureOf(source), sx, sy, w, h);
}

FW_BUILTIN(F_SurfaceCopy)
{
    // The source size is read before any check; Copy still refuses a missing source before
    // copying.
    const int32_t source = Arg_Round(args, 3);
    Copy(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), source, 0, 0, Surface_GetWidth(source),
         Surface_GetHeight(source));
}

FW_BUILTIN(F_SurfaceCopyPart)
{
    // Argument order: destination, x, y, source, source x, source y, width, height.
    Copy(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3), Arg_Round(args, 4),
         Arg_Round(args, 5), Arg_Round(args, 6), Arg_Round(args, 7));
}


// ---- the application surface --------------------------------------------------------------------

void Notify(const char* message) { Code_Error_Notify(message, false); }

FW_BUILTIN(F_ApplicationGetPosition)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Window_GetDrawRect(&left, &top, &right, &bottom);
    // The rectangle's corners become position and size. For example, left 80 and right 880 give a
    // width of 800.
    const double values[4] = {(double)left, (double)top, (double)(right - left), (double)(bottom - top)};
    // The four values go into the result in the order left, top, width, height.
    F_MakeRealArray(result, 4, values);
}

FW_BUILTIN(F_ApplicationSurfaceEnable)
{
    SValue_SetReal(result, 0.0);
    // The current size is saved only while the surface is still enabled, before the switch below
    // changes it.
    if (g_ApplicationSurfaceEnabled) {
        g_ApplicationSurfaceSavedWidth = g_ApplicationSurfaceWidth;
        g_ApplicationSurfaceSavedHeight = g_ApplicationSurfaceHeight;
    }
    // It is enabled only when an argument is given and Arg_BoolAbove accepts it; otherwise it
    // becomes 0.
    g_ApplicationSurfaceEnabled = argc > 0 && Arg_BoolAbove(args, 0) ? 1 : 0;
}

FW_BUILTIN(F_ApplicationSurfaceIsEnabled) { SValue_SetReal(result, g_ApplicationSurfaceEnabled ? 1.0 : 0.0); }

FW_BUILTIN(F_ApplicationSurfaceDrawEnable)
{
    SValue_SetReal(result, 0.0);
    // A wrong count or a non-real argument gives a notification rather than a run-time error, and
    // leaves the switch unchanged.
    if (argc != 1 || !SValue_IsReal(&args[0])) {
        Notify("Too few arguments to application_surface_draw_enable()");
        return;
    }
    g_ApplicationSurfaceDrawEnable = Arg_BoolAbove(args, 0);
}

// Each row gives the script name, its handler and its argument count.
const SBuiltinBinding kBindingRows[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
};

} // namespace

FW_BINDINGS(g_SurfaceBindings, kBindingRows);

// The shader bindings are registered in the same group as the surface bindings.
void InitSurfaceFunctions()
{
    // The corner-id switch comes right after the background names.
    Builtins_RegisterGroup(EBuiltinGroup::Surface, {&g_ShaderBindings, &g_SurfaceBindings});
}
