// The display and screen built-ins: display modes, the mouse on the desktop,
// saving the screen as a PNG file, reading pixels back, the room's draw
// events and the anti-aliasing of vector sprites. The handlers hand the work
// to the device and display modules.
#include <cmath>

#include "assets/Sprite_Vector.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/assets/Function_Graphics.h"
#include "builtins/core/Function_Results.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/common/Graphics_PNG.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/textures/ViewPort.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

void Report(const char* message) { Code_Error_Runtime(message, false); }
void SetBool(SValue* result, bool on) { SValue_SetReal(result, on ? 1.0 : 0.0); }

// The switches that check their own argument: exactly `count` arguments and,
// when there is one, a real. False after the report.
bool SwitchArgsOk(int32_t argc, const SValue* args, int32_t count)
{
    if (argc != count) {
        Report("Illegal argument count");
        return false;
    }
    if (count > 0 && SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Illegal argument type");
        return false;
    }
    return true;
}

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

#define NOTHING(name) \
    FW_BUILTIN(name) {}

// ---- display ------------------------------------------------------------------------------------

FW_BUILTIN(F_DisplayGetWidth) { SValue_SetReal(result, Display_GetWidth()); }
FW_BUILTIN(F_DisplayGetHeight) { SValue_SetReal(result, Display_GetHeight()); }
FW_BUILTIN(F_DisplayGetColourDepth) { SValue_SetReal(result, Display_GetColourDepth()); }
FW_BUILTIN(F_DisplayGetFrequency) { SValue_SetReal(result, Display_GetFrequency()); }
// The desktop never turns on this platform.
FW_BUILTIN(F_DisplayGetOrientation) { SValue_SetReal(result, 0.0); }
// A mode change answers whether it took; the device is reset either way.
FW_BUILTIN(F_DisplaySetSize)
{
    SetBool(result, Display_SetSize(Arg_Round(args, 0), Arg_Round(args, 1)));
    GR_ResetDevice();
}
FW_BUILTIN(F_DisplaySetColourDepth)
{
    SetBool(result, Display_SetColourDepth(Arg_Round(args, 0)));
    GR_ResetDevice();
}
FW_BUILTIN(F_DisplaySetFrequency)
{
    SetBool(result, Display_SetFrequency(Arg_Round(args, 0)));
    GR_ResetDevice();
}
FW_BUILTIN(F_DisplaySetAll)
{
    SetBool(result, Display_SetAll(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3)));
    GR_ResetDevice();
}
FW_BUILTIN(F_DisplayTestAll)
{
    SetBool(result, Display_TestAll(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3)));
}
FW_BUILTIN(F_DisplayReset)
{
    Display_SetMultisample(Arg_Trunc(args, 0) & 0xFF);
    Display_SetVSync(Arg_Trunc(args, 1) > 0);
    // The device is reset before the next frame.
    g_ResetCountdown = 1;
}
FW_BUILTIN(F_DisplayMouseGetX) { SValue_SetReal(result, Display_MouseGetX()); }
FW_BUILTIN(F_DisplayMouseGetY) { SValue_SetReal(result, Display_MouseGetY()); }
FW_BUILTIN(F_DisplayMouseSet) { Display_MouseSet(Arg_Round(args, 0), Arg_Round(args, 1)); }
FW_BUILTIN(F_DrawEnableDrawEvent)
{
    if (SwitchArgsOk(argc, args, 1)) g_DrawEventsEnabled = args[0].val >= 0.5;
}

// ---- screen -------------------------------------------------------------------------------------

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

// ---- vector sprites -----------------------------------------------------------------------------

FW_BUILTIN(F_DrawEnableSwfAA)
{
    if (SwitchArgsOk(argc, args, 1)) g_SwfAntiAlias = args[0].val >= 0.5 ? 1 : 0;
}
FW_BUILTIN(F_DrawSetSwfAALevel)
{
    if (!SwitchArgsOk(argc, args, 1)) return;
    const float level = (float)args[0].val;
    // NaN counts as 0 like every level below the range.
    g_SwfAntiAliasLevel = level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f);
}
FW_BUILTIN(F_DrawGetSwfAALevel)
{
    if (SwitchArgsOk(argc, args, 0)) SValue_SetReal(result, g_SwfAntiAliasLevel);
}

const SBuiltinBinding kBindingRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

} // namespace

FW_BINDINGS(g_DisplayBindings, kBindingRows);

void InitDisplayFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Display);
}

void InitSwfAAFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::SwfAA);
}
