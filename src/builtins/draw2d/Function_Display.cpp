// The display built-ins: display modes and the mouse on the desktop. The
// handlers hand the work to the device and display modules.
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "graphics/display/Graphics_Display.h"
#include "runner/input/IO_Input.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

// Handlers that answer yes or no hand the script the real 1 or 0.
void SetBool(SValue* result, bool on) { SValue_SetReal(result, on ? 1.0 : 0.0); }

// ---- display ------------------------------------------------------------------------------------

FW_BUILTIN(F_DisplayGetWidth) { SValue_SetReal(result, Display_GetWidth()); }
// The display queries hand back whatever the display module reports, unchanged.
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
    // Like display_set_size, the colour depth, frequency and combined forms each reset the device
    // after trying the mode, whatever the outcome.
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
    // Only asks whether the mode could be set, so unlike display_set_all it leaves the device
    // alone.
    SetBool(result, Display_TestAll(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3)));
}
FW_BUILTIN(F_DisplayReset)
{
    // The multisample level keeps only the low 8 bits of the truncated argument, so 260 becomes 4.
    // VSync is on only when the truncated second argument is above 0, so 0.7 truncates to 0 and
    // turns it off.
    Display_SetMultisample(Arg_Trunc(args, 0) & 0xFF);
    Display_SetVSync(Arg_Trunc(args, 1) > 0);
    // The device is reset before the next frame.
    g_ResetCountdown = 1;
}
// The mouse position is read from and set through the display module; display_mouse_set rounds
// both coordinates first.
FW_BUILTIN(F_DisplayMouseGetX) { SValue_SetReal(result, Display_MouseGetX()); }
FW_BUILTIN(F_DisplayMouseGetY) { SValue_SetReal(result, Display_MouseGetY()); }
FW_BUILTIN(F_DisplayMouseSet) { Display_MouseSet(Arg_Round(args, 0), Arg_Round(args, 1)); }
// Each row is the script name, its handler and its argument count.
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
};

} // namespace

// Exposes the table as g_DisplayBindings so the group registration below can name it.
FW_BINDINGS(g_DisplayBindings, kBindingRows);

void InitDisplayFunctions()
{
    // The Display group takes this file's table plus the graphics, screen and window tables.
    // g_GraphicsBindings is also registered under four other groups by the drawing built-ins.
    Builtins_RegisterGroup(EBuiltinGroup::Display,
                           {&g_DisplayBindings, &g_GraphicsBindings, &g_ScreenBindings, &g_WindowBindings});
}
