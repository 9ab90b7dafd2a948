// The screen built-ins: saving the window's image as a PNG file and reading
// the colour of a pixel back.
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Results.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "graphics/common/Graphics_PNG.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/textures/ViewPort.h"
#include "platform/Window.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

void Report(const char* message) { Code_Error_Runtime(message, false); }
// Reads a rectangle of the window and writes it as an opaque PNG file; the
// writer's own outcome is not reported.
void SaveScreenRect(const char* name, int32_t x, int32_t y, int32_t w, int32_t h)
{
    int32_t width = w, height = h;
    uint32_t* pixels = Graphics_ReadScreenPixels(g_ClientWidth, g_ClientHeight, x, y, &width, &height);
    if (pixels == nullptr) return;
    Pixels_SwapRedBlue(pixels, width, height);
    Pixels_SetOpaque(pixels, width, height);
    write_png_file(name, pixels, width, height);
    MemoryManager_Free(pixels);
}

// The file name of the screen savers: any kind but a string names no file,
// like an empty name.
bool NameGiven(const char* name)
{
    if (name != nullptr && name[0] != '\0') return true;
    Report("Trying to save screen to empty image file name.");
    return false;
}

FW_BUILTIN(F_ScreenSave)
{
    const char* name = Arg_StringOrNull(args, 0);
    if (!NameGiven(name)) return;
    SaveScreenRect(name, 0, 0, g_ClientWidth, g_ClientHeight);
}

FW_BUILTIN(F_ScreenSavePart)
{
    const char* name = Arg_StringOrNull(args, 0);
    if (!NameGiven(name)) return;
    // Clipped to the client area; in 64 bits so that huge sizes cannot wrap.
    int64_t x = Arg_Round(args, 1), y = Arg_Round(args, 2), w = Arg_Round(args, 3), h = Arg_Round(args, 4);
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > g_ClientWidth) w = g_ClientWidth - x;
    if (y + h > g_ClientHeight) h = g_ClientHeight - y;
    if (w < 1 || h < 1) return;
    SaveScreenRect(name, (int32_t)x, (int32_t)y, (int32_t)w, (int32_t)h);
}

// The colour under a room position, with its alpha in the top byte.
uint32_t PixelAt(const SValue* args)
{
    int wx = 0, wy = 0;
    Window_RoomToWindow(g_ViewCurrent, Arg_Float(args, 0), Arg_Float(args, 1), &wx, &wy);
    return (uint32_t)GR_GetPixel(wx, wy);
}
FW_BUILTIN(F_DrawGetPixel) { SValue_SetReal(result, (double)(PixelAt(args) & 0xFFFFFFu)); }
FW_BUILTIN(F_DrawGetPixelExt) { SValue_SetReal(result, (double)PixelAt(args)); }

const SBuiltinBinding kScreenRows[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
};

} // namespace

FW_BINDINGS(g_ScreenBindings, kScreenRows);
