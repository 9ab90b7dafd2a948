// The input built-ins: the keyboard, mouse and joystick state the step
// reads, the key map, clearing and waiting for input, the mouse devices
// (also under their older names). The system side of
// the keyboard and the joysticks is in Function_InteractionM.cpp.
#include "builtins/game/Function_Input.h"

#include <cmath>

#include <unistd.h>

#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Interaction.h"
#include "platform/MessageBox.h"
#include "runner/control/Run_Control.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/textures/ViewPort.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

// Starts at 1; device_mouse_dbclick_enable sets only 0 or 1.
uint8_t g_MouseDoubleClick = 1;

namespace {

// Key 0: no key in that state; key 1: some key; others: that key.
double KeyCheck(int32_t key, bool (*state)(int))
{
    // Keys 0 and 1 scan every key code and stop at the first one in the state. Key 1 gives 1 if
    // any key is in it, and key 0 gives 1 if none is. For example, with no key down, any is false
    // and key==0 is true, so they differ and the result is 1.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; k++) any = state(k);
        return (key == 0) != any ? 1 : 0;
    }
    // Other codes outside 0..IO_KEY_COUNT-1 give 0 before the state function is ever called with
    // them.
    if (key < 0 || key >= IO_KEY_COUNT) return 0;
    return state(key) ? 1 : 0;
}
// The three keyboard checks differ only in the state function they pass: down, pressed or
// released.
FW_BUILTIN(F_KeyboardCheck) { SValue_SetReal(result, KeyCheck(Arg_RoundOrZero(args, 0), IO_KeyDown)); }
FW_BUILTIN(F_KeyboardCheckPressed)
{
    SValue_SetReal(result, KeyCheck(Arg_RoundOrZero(args, 0), IO_KeyPressed));
}
FW_BUILTIN(F_KeyboardCheckReleased)
{
    SValue_SetReal(result, KeyCheck(Arg_RoundOrZero(args, 0), IO_KeyReleased));
}

// Button 0: none of 1..3 in that state; -1: any of them; 1..3: that one.
double ButtonCheck(int32_t button, bool (*state)(int, int)) { return IO_MouseButtonCheck(0, button, state); }
// The plain mouse checks always ask device 0, with the same button rules as the device_mouse_*
// built-ins.
FW_BUILTIN(F_MouseCheckButton)
{
    SValue_SetReal(result, ButtonCheck(Arg_RoundOrZero(args, 0), IO_MouseButtonDown));
}
FW_BUILTIN(F_MouseCheckButtonPressed)
{
    SValue_SetReal(result, ButtonCheck(Arg_RoundOrZero(args, 0), IO_MouseButtonPressed));
}
FW_BUILTIN(F_MouseCheckButtonReleased)
{
    SValue_SetReal(result, ButtonCheck(Arg_RoundOrZero(args, 0), IO_MouseButtonReleased));
}
// The wheel flags are those of device 0 only.
FW_BUILTIN(F_MouseWheelUp) { SValue_SetReal(result, IO_MouseWheelUp(0) ? 1 : 0); }
FW_BUILTIN(F_MouseWheelDown) { SValue_SetReal(result, IO_MouseWheelDown(0) ? 1 : 0); }

// A key outside the table leaves the map unchanged; the target code in argument 1 is stored
// without a range check here.
FW_BUILTIN(F_KeyboardSetMap)
{
    int32_t key = Arg_RoundOrZero(args, 0);
    if (key < 0 || key >= IO_KEY_COUNT) return;
    IO_SetKeyMap(key, Arg_RoundOrZero(args, 1));
}
// A key outside the table is returned as it is, so an unmapped code reads back as itself.
FW_BUILTIN(F_KeyboardGetMap)
{
    int32_t key = Arg_RoundOrZero(args, 0);
    SValue_SetReal(result, (key < 0 || key >= IO_KEY_COUNT) ? key : IO_GetKeyMap(key));
}
// Resets the whole map; any argument is ignored.
FW_BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }

// Messages are pumped first so that key events already waiting are cleared too, instead of showing
// up in the next step.
FW_BUILTIN(F_KeyboardClear)
{
    Main_PumpMessages();
    IO_KeyClear(Arg_RoundOrZero(args, 0));
}
FW_BUILTIN(F_MouseClear)
{
    Main_PumpMessages();
    // Only a value that truncates to -1 clears every button 1..IO_MOUSE_BUTTONS of device 0. For
    // example, -1.4 clears them all, while 2.6 is rounded to 3 and clears button 3 alone.
    int32_t button = Arg_TruncOrZero(args, 0);
    if (button == -1) {
        for (int b = 1; b <= IO_MOUSE_BUTTONS; b++) IO_MouseClear(b, 0);
    } else {
        IO_MouseClear(Arg_RoundOrZero(args, 0), 0);
    }
}
FW_BUILTIN(F_IoClear)
{
    Main_PumpMessages();
    IO_Clear();
}
// Only pumps messages, so the input state takes in the events waiting since the last pump.
FW_BUILTIN(F_IoHandle) { Main_PumpMessages(); }

// Nothing can press a key or a button while nobody plays (-headless) or
// before the window's events run: the waits return at once there instead of
// hanging the game.
bool WaitCanEnd() { return !g_Headless && Platform_CanShowDialogs(); }

// Both the pending and the current last key are zeroed so that a key seen earlier does not end the
// wait. The loop then sleeps 50 ms between pumps until a new key arrives through the pump or
// WaitCanEnd turns false.
FW_BUILTIN(F_KeyboardWait)
{
    g_IOPending.lastKey = 0;
    g_IOState.lastKey = 0;
    Main_PumpMessages();
    while (g_IOPending.lastKey == 0 && WaitCanEnd()) {
        usleep(50 * 1000);
        Main_PumpMessages();
    }
}
// Works as keyboard_wait does, but on the last mouse button; only device 0's current state is
// zeroed.
FW_BUILTIN(F_MouseWait)
{
    g_IOPending.mouseLastButton = 0;
    g_IOState.mouseLastButton[0] = 0;
    Main_PumpMessages();
    while (g_IOPending.mouseLastButton == 0 && WaitCanEnd()) {
        usleep(50 * 1000);
        Main_PumpMessages();
    }
}
// A string or any other argument count leaves the flag unchanged. Otherwise a value above 0.5 sets
// it, so 0.5 itself disables it.
FW_BUILTIN(F_DeviceMouseDbclickEnable)
{
    if (argc != 1 || !SValue_IsReal(&args[0])) return;
    g_MouseDoubleClick = args[0].val > 0.5 ? 1 : 0;
}
// Accepts its argument and does nothing.
FW_BUILTIN(F_BrowserInputCapture) {}

// ---- the mouse devices -------------------------------------------------------------------------

void Notify(const char* message) { Code_Error_Notify(message, false); }

// Argument 0 is the device and argument 1 the button. The Zuzo_ and device_mouse_ names share
// these handlers, so they behave alike.
FW_BUILTIN(F_DeviceMouseCheckButton)
{
    SValue_SetReal(result, IO_MouseButtonCheck(Arg_Round(args, 0), Arg_Round(args, 1), IO_MouseButtonDown));
}
FW_BUILTIN(F_DeviceMouseCheckButtonPressed)
{
    SValue_SetReal(result,
                   IO_MouseButtonCheck(Arg_Round(args, 0), Arg_Round(args, 1), IO_MouseButtonPressed));
}
FW_BUILTIN(F_DeviceMouseCheckButtonReleased)
{
    SValue_SetReal(result,
                   IO_MouseButtonCheck(Arg_Round(args, 0), Arg_Round(args, 1), IO_MouseButtonReleased));
}
// The device's position as mapped through the views, as IO_ViewsMouseGetX and IO_ViewsMouseGetY
// give it.
FW_BUILTIN(F_DeviceMouseX) { SValue_SetReal(result, IO_ViewsMouseGetX(Arg_Round(args, 0))); }
FW_BUILTIN(F_DeviceMouseY) { SValue_SetReal(result, IO_ViewsMouseGetY(Arg_Round(args, 0))); }

// The device number 0..9 of argument 0 (truncated), or -1.
int32_t MouseDevice(const SValue* args)
{
    // Truncates, so 2.9 names device 2 and -0.5 names device 0; anything outside
    // 0..IO_MOUSE_DEVICES-1 gives -1.
    int32_t device = Arg_Trunc(args, 0);
    return device >= 0 && device < IO_MOUSE_DEVICES ? device : -1;
}

// An invalid device reads as 0 rather than indexing past the coordinate arrays.
FW_BUILTIN(F_DeviceMouseRawX)
{
    int32_t device = MouseDevice(args);
    SValue_SetReal(result, device < 0 ? 0 : g_MouseX[device]);
}
FW_BUILTIN(F_DeviceMouseRawY)
{
    int32_t device = MouseDevice(args);
    SValue_SetReal(result, device < 0 ? 0 : g_MouseY[device]);
}

// A raw mouse coordinate in GUI-layer coordinates: the GUI size over the
// part of the back buffer the application surface covers, in 32-bit float
// steps.
double MouseToGUI(int32_t argc, const SValue* args, bool vertical)
{
    // A wrong argument count or a string gives a notification (not an error) and a result of 0.
    if (argc != 1 || !SValue_IsReal(&args[0])) {
        Notify(vertical ? "Too few arguments to device_mouse_y_to_gui()" : "Too few arguments to device_mouse_x_to_gui()");
        return 0;
    }
    int32_t device = MouseDevice(args);
    if (device < 0) return 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    // The draw rect's left or top is used as a border on both sides. With a back buffer width of
    // 1000, left 100 and GUI width 400, the divisor is 800 and the scale 0.5. Raw x 300 then maps
    // to 150 - 50 = 100.
    Window_GetDrawRect(&left, &top, &right, &bottom);
    float offset = (float)(vertical ? top : left);
    float backBuffer = (float)(vertical ? g_BackBufferHeight : g_BackBufferWidth);
    float gui = (float)(vertical ? g_GUIHeight : g_GUIWidth);
    float divisor = backBuffer - 2.0f * offset;
    // A negative GUI size makes the scale 1, so the result is just the raw coordinate minus the
    // offset.
    if (gui < 0) {
        gui = backBuffer;
        divisor = backBuffer;
    }
    float scale = gui / divisor;
    float mouse = (float)(vertical ? g_MouseY[device] : g_MouseX[device]);
    float mapped = mouse * scale - offset * scale;
    // Floors toward negative infinity, so a position left of or above the surface gives a negative
    // value; -0.5 becomes -1.
    return std::floor(mapped);
}

FW_BUILTIN(F_DeviceMouseXToGui)
{
    SValue_SetReal(result, 0.0);
    SValue_SetReal(result, MouseToGUI(argc, args, false));
}
FW_BUILTIN(F_DeviceMouseYToGui)
{
    SValue_SetReal(result, 0.0);
    SValue_SetReal(result, MouseToGUI(argc, args, true));
}

// The numlock, key press and joystick rows use handlers that are not defined in this file; the
// rest are defined above.
const SBuiltinBinding kInputRows[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickXpos, 1},
    {"joystick_ypos", F_JoystickYpos, 1},
    {"joystick_zpos", F_JoystickZpos, 1},
    {"joystick_rpos", F_JoystickRpos, 1},
    {"joystick_upos", F_JoystickUpos, 1},
    {"joystick_vpos", F_JoystickVpos, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
    // Takes one argument when given one: registered for any number.
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, -1},
    {"browser_input_capture", F_BrowserInputCapture, 1},
    {"Zuzo_MouseCheckButton", F_DeviceMouseCheckButton, 2},
    {"Zuzo_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
    {"Zuzo_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
    {"Zuzo_MouseX", F_DeviceMouseX, 1},
    {"Zuzo_MouseY", F_DeviceMouseY, 1},
    {"Zuzo_MouseXRaw", F_DeviceMouseRawX, 1},
    {"Zuzo_MouseYRaw", F_DeviceMouseRawY, 1},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
};

} // namespace

FW_BINDINGS(g_InputBindings, kInputRows);
