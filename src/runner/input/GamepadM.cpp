// The gamepads' back end: the platform's game controllers.
#include "runner/input/Gamepad.h"

namespace {

const SGamepadBackend kPlatformBackend = {GamepadDevice_Open, GamepadDevice_GetState, GamepadDevice_GetSubtype,
                                          GamepadDevice_SetVibration};

} // namespace

const SGamepadBackend* Gamepad_PlatformBackend()
{
    return &kPlatformBackend;
}
