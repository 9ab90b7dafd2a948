// The gamepad built-ins. Arguments are read silently, an argument that is
// no number counting as 0. Device numbers and codes are rounded to the
// nearest integer (halves to even); a device outside the table gives 0 (an
// empty text for the description) and changes nothing.
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "runner/input/Gamepad.h"

#include "base/Console.h"
#include "base/RealConvert.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// The pad named by argument 0, or null after reporting a short argument
// list or for a device outside the table.
CGamepad* PadArg(int32_t argc, const SValue* args, int32_t needed)
{
    // Too few arguments is reported as a runtime error and the pad lookup yields null.
    if (argc < needed) {
        Code_Error_Runtime("Wrong number of arguments to function or script.", false);
        return nullptr;
    }
    // The device is rounded to the nearest integer. An out-of-range number yields null with no
    // error, so callers return their preset 0.
    int32_t device = Arg_RoundOrZero(args, 0);
    if (device < 0 || device >= g_Gamepads.count) return nullptr;
    return g_Gamepads.pads[device];
}

FW_BUILTIN(F_GamepadIsSupported)
{
    SValue_SetReal(result, Gamepad_IsSupported() ? 1.0 : 0.0);
}

FW_BUILTIN(F_GamepadGetDeviceCount)
{
    SValue_SetReal(result, g_Gamepads.count);
}

FW_BUILTIN(F_GamepadIsConnected)
{
    // Presets 0 so that a missing pad or short argument list still gives a result.
    SValue_SetReal(result, 0.0);
    if (CGamepad* pad = PadArg(argc, args, 1)) SValue_SetReal(result, pad->m_Connected ? 1.0 : 0.0);
}

FW_BUILTIN(F_GamepadGetDescription)
{
    CGamepad* pad = PadArg(argc, args, 1);
    // Without a pad the result becomes a null string.
    SValue_SetString(result, pad ? pad->m_Description : nullptr);
}

FW_BUILTIN(F_GamepadGetButtonThreshold)
{
    SValue_SetReal(result, 0.0);
    if (CGamepad* pad = PadArg(argc, args, 1)) SValue_SetReal(result, pad->m_ButtonThreshold);
}

FW_BUILTIN(F_GamepadSetButtonThreshold)
{
    SValue_SetReal(result, 0.0);
    CGamepad* pad = PadArg(argc, args, 2);
    if (!pad) return;
    // The negated range test also rejects NaN. For example, 1.5 and NaN both report an error and
    // keep the old threshold, while 0 and 1 are accepted.
    double value = Arg_RealOrZero(args, 1);
    if (!(value >= 0.0 && value <= 1.0)) {
        Code_Error_Runtime("Button threshold is outside the accepted range", false);
        return;
    }
    pad->m_ButtonThreshold = (float)value;
}

FW_BUILTIN(F_GamepadGetAxisDeadzone)
{
    SValue_SetReal(result, 0.0);
    if (CGamepad* pad = PadArg(argc, args, 1)) SValue_SetReal(result, pad->m_AxisDeadZone);
}

FW_BUILTIN(F_GamepadSetAxisDeadzone)
{
    SValue_SetReal(result, 0.0);
    CGamepad* pad = PadArg(argc, args, 2);
    if (!pad) return;
    // The same check as the button threshold: only values from 0 to 1 inclusive are stored.
    double value = Arg_RealOrZero(args, 1);
    if (!(value >= 0.0 && value <= 1.0)) {
        Code_Error_Runtime("Axis dead zone is outside the accepted range", false);
        return;
    }
    pad->m_AxisDeadZone = (float)value;
}

FW_BUILTIN(F_GamepadButtonCount)
{
    SValue_SetReal(result, 0.0);
    if (CGamepad* pad = PadArg(argc, args, 1)) SValue_SetReal(result, pad->GetButtonCount());
}

FW_BUILTIN(F_GamepadAxisCount)
{
    SValue_SetReal(result, 0.0);
    if (CGamepad* pad = PadArg(argc, args, 1)) SValue_SetReal(result, pad->GetAxisCount());
}

// The button queries share one shape: warn when pads cannot be read, find
// the pad, map the code and ask.
template <double (*Ask)(const CGamepad&, int32_t)>
FW_BUILTIN(F_ButtonQuery)
{
    // Each Ask instantiation is a separate function in the table below. The result stays 0 when no
    // pad is found.
    SValue_SetReal(result, 0.0);
    // The warning comes before the pad lookup, so it is issued even for a bad device number.
    Gamepad_WarnUnsupported();
    CGamepad* pad = PadArg(argc, args, 2);
    // The script's button code is rounded and mapped through Gamepad_MapButton before the pad is
    // asked.
    if (pad) SValue_SetReal(result, Ask(*pad, Gamepad_MapButton(Arg_RoundOrZero(args, 1))));
}

// Converts the pad's boolean answers to 1 or 0. AskValue passes the pad's value through unchanged.
double AskDown(const CGamepad& pad, int32_t code) { return pad.ButtonDown(code) ? 1.0 : 0.0; }
double AskPressed(const CGamepad& pad, int32_t code) { return pad.ButtonPressed(code) ? 1.0 : 0.0; }
double AskReleased(const CGamepad& pad, int32_t code) { return pad.ButtonReleased(code) ? 1.0 : 0.0; }
double AskValue(const CGamepad& pad, int32_t code) { return pad.ButtonValue(code); }

FW_BUILTIN(F_GamepadAxisValue)
{
    SValue_SetReal(result, 0.0);
    Gamepad_WarnUnsupported();
    CGamepad* pad = PadArg(argc, args, 2);
    // The axis code is rounded and mapped through Gamepad_MapAxis before the pad is read.
    if (pad) SValue_SetReal(result, pad->AxisValue(Gamepad_MapAxis(Arg_RoundOrZero(args, 1))));
}

FW_BUILTIN(F_GamepadSetVibration)
{
    SValue_SetReal(result, 0.0);
    Gamepad_WarnUnsupported();
    CGamepad* pad = PadArg(argc, args, 3);
    // Arguments 1 and 2 are passed as floats, with non-numbers read as 0.
    if (pad) pad->SetVibration(Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}

FW_BUILTIN(F_GamepadSetColour)
{
    SValue_SetReal(result, 0.0);
    Gamepad_WarnUnsupported();
    CGamepad* pad = PadArg(argc, args, 2);
    if (!pad) return;
    // Wraps the real to 32 bits, swaps the low and high bytes and sets the top byte to 0x01. For
    // example, 0x0000FF becomes 0x01FF0000: (0xFF << 16) | 0 | 0, plus 0x01000000.
    uint32_t colour = Real_ToUInt32Wrap(Arg_RealOrZero(args, 1));
    uint32_t rgb = 0x01000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    g_DebugConsole->Output("setting pad color to 0x%x\n", rgb);
    pad->SetColour(rgb);
}

// Both spellings of set colour bind to the same function.
const SBuiltinBinding kGamepadFunctions[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_ButtonQuery<AskDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonQuery<AskPressed>, 2},
    {"gamepad_button_check_released", F_ButtonQuery<AskReleased>, 2},
    {"gamepad_button_value", F_ButtonQuery<AskValue>, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};

} // namespace

FW_BINDINGS(g_GamepadBindings, kGamepadFunctions);

// Registers the bindings first, then initialises the pads.
void InitGamepadFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Gamepad, {&g_GamepadBindings});
    Gamepad_Init();
}
