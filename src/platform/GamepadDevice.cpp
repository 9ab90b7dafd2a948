// The system's gamepads through SDL's game controllers (see GamepadDevice.h).
#include "platform/GamepadDevice.h"

#include <SDL.h>

namespace {

// One slot per pad, null while no controller is bound. Controller fills and frees the slots, so
// GetSubtype and SetVibration see a pad only after a GetState call has opened it.
SDL_GameController* s_Pads[GAMEPAD_COUNT] = {};

// Compares joystick instance ids, which do not change while a device stays plugged in, against
// every bound slot.
bool InUse(SDL_JoystickID id)
{
    for (SDL_GameController* c : s_Pads)
        if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
}

// The controller of pad n: the one already open while it stays attached,
// else the first game controller that no pad uses.
SDL_GameController* Controller(int32_t pad)
{
    // A pad number out of range never touches the slots.
    if (pad < 0 || pad >= GAMEPAD_COUNT) return nullptr;
    SDL_GameController*& c = s_Pads[pad];
    // An unplugged controller is closed and its slot cleared, so that slot can take another
    // device.
    if (c && !SDL_GameControllerGetAttached(c)) {
        SDL_GameControllerClose(c);
        c = nullptr;
    }
    if (c) return c;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        // Device indices are scanned in order: plain joysticks and devices already bound to
        // another pad are skipped, and a failed open moves on to the next index.
        if (!SDL_IsGameController(i) || InUse(SDL_JoystickGetDeviceInstanceID(i))) continue;
        c = SDL_GameControllerOpen(i);
        if (c) break;
    }
    return c;
}

// Negating a raw -32768 gives 32768, which int16_t cannot hold; the clamp turns it into 32767.
int16_t Thumb(SDL_GameController* c, SDL_GameControllerAxis axis, bool upwards)
{
    int v = SDL_GameControllerGetAxis(c, axis);
    // SDL's vertical axes grow downwards; the pad layout's grow upwards.
    if (upwards) v = -v;
    return (int16_t)(v > 32767 ? 32767 : v);
}

// Trigger axes run from 0 to 32767 and are scaled to a byte: 32767 gives 255 and 16384 gives 127.
// Negative values give 0.
uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis)
{
    int v = SDL_GameControllerGetAxis(c, axis);
    return (uint8_t)(v <= 0 ? 0 : v * 255 / 32767);
}

} // namespace

bool GamepadDevice_Open()
{
    // An already-started subsystem counts as success and is not started again.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

bool GamepadDevice_GetState(int32_t pad, SGamepadState* state)
{
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
    // Refreshes the controller state before it is read.
    SDL_GameControllerUpdate();
    SDL_GameController* c = Controller(pad);
    if (!c) return false;
    // No entry sets 0x0400 or 0x0800, so those bits always read 0.
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, GAMEPAD_Y},
    };
    *state = SGamepadState{};
    // The state was zeroed just before, so buttons holds only the bits of buttons now pressed.
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.button)) state->buttons |= b.bit;
    state->leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state->rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state->thumbLX = Thumb(c, SDL_CONTROLLER_AXIS_LEFTX, false);
    state->thumbLY = Thumb(c, SDL_CONTROLLER_AXIS_LEFTY, true);
    state->thumbRX = Thumb(c, SDL_CONTROLLER_AXIS_RIGHTX, false);
    state->thumbRY = Thumb(c, SDL_CONTROLLER_AXIS_RIGHTY, true);
    return true;
}

bool GamepadDevice_GetSubtype(int32_t pad, int32_t* subtype)
{
    // Reads the slot only; it neither opens a controller nor checks that it is still attached.
    SDL_GameController* c = (pad >= 0 && pad < GAMEPAD_COUNT) ? s_Pads[pad] : nullptr;
    if (!c) return false;
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(c))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: *subtype = GAMEPAD_SUBTYPE_GAMEPAD; return true;
    case SDL_JOYSTICK_TYPE_WHEEL: *subtype = GAMEPAD_SUBTYPE_WHEEL; return true;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: *subtype = GAMEPAD_SUBTYPE_ARCADE_STICK; return true;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: *subtype = GAMEPAD_SUBTYPE_FLIGHT_STICK; return true;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: *subtype = GAMEPAD_SUBTYPE_DANCE_PAD; return true;
    case SDL_JOYSTICK_TYPE_GUITAR: *subtype = GAMEPAD_SUBTYPE_GUITAR; return true;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: *subtype = GAMEPAD_SUBTYPE_DRUM_KIT; return true;
    // Any other joystick type returns false and leaves subtype unchanged.
    default: return false;
    }
}

void GamepadDevice_SetVibration(int32_t pad, uint16_t leftMotor, uint16_t rightMotor)
{
    // A pad with no bound controller is ignored without any error.
    SDL_GameController* c = (pad >= 0 && pad < GAMEPAD_COUNT) ? s_Pads[pad] : nullptr;
    // Sent every poll, so a rumble of a second outlasts the next one.
    if (c) SDL_GameControllerRumble(c, leftMotor, rightMotor, 1000);
}
