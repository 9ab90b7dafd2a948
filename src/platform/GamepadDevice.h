// The system's gamepads through SDL's game controllers, read in the pad
// layout the runner's gamepads use: a button word, two trigger bytes and
// four signed 16-bit thumb values (vertical positive upwards). Pad n is the
// n-th game controller opened; a pad whose controller is unplugged frees its
// place, and the next read opens the first controller not yet in use.
#pragma once

#include <cstdint>

// The number of pads.
constexpr int32_t GAMEPAD_COUNT = 4;

// Layout of the state a pad reports.
struct SGamepadState {
    uint16_t buttons;
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    int16_t thumbLX;
    int16_t thumbLY;
    int16_t thumbRX;
    int16_t thumbRY;
};

// Bits of SGamepadState::buttons (button index = bit number).
constexpr uint16_t GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t GAMEPAD_START = 0x0010;
constexpr uint16_t GAMEPAD_BACK = 0x0020;
constexpr uint16_t GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t GAMEPAD_A = 0x1000;
constexpr uint16_t GAMEPAD_B = 0x2000;
constexpr uint16_t GAMEPAD_X = 0x4000;
constexpr uint16_t GAMEPAD_Y = 0x8000;

// Device kinds a pad may report; they choose the pad's description.
enum EGamepadSubtype : int32_t {
    GAMEPAD_SUBTYPE_GAMEPAD = 1,
    GAMEPAD_SUBTYPE_WHEEL = 2,
    GAMEPAD_SUBTYPE_ARCADE_STICK = 3,
    GAMEPAD_SUBTYPE_FLIGHT_STICK = 4,
    GAMEPAD_SUBTYPE_DANCE_PAD = 5,
    GAMEPAD_SUBTYPE_GUITAR = 6,
    GAMEPAD_SUBTYPE_DRUM_KIT = 8,
};

// Starts SDL's game controllers; false when they cannot be read at all.
bool GamepadDevice_Open();
// Reads pad n (0..GAMEPAD_COUNT-1); false for a pad that is not there.
bool GamepadDevice_GetState(int32_t pad, SGamepadState* state);
// The device kind of an open pad; false for a pad that is not open or of a
// kind without a subtype.
bool GamepadDevice_GetSubtype(int32_t pad, int32_t* subtype);
// Sets the two motors of an open pad (0..65535); each call lasts a second,
// so a pad vibrated at every poll keeps vibrating.
void GamepadDevice_SetVibration(int32_t pad, uint16_t leftMotor, uint16_t rightMotor);
