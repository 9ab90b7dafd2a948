// A gamepad back end whose pads a test plugs in, moves and pulls out, and
// its install and removal around each test.
#pragma once

#include "runner/input/Gamepad.h"
#include "runner/data/Runner_Gen8.h"

#include <cstdint>

struct FakePads {
    bool loadable = true;
    bool present[GAMEPAD_COUNT] = {};
    SGamepadState state[GAMEPAD_COUNT] = {};
    int32_t subtype[GAMEPAD_COUNT] = {};
    uint16_t motorLeft[GAMEPAD_COUNT] = {};
    uint16_t motorRight[GAMEPAD_COUNT] = {};
    int vibrationCalls = 0;
};
inline FakePads g_Fake;

inline const SGamepadBackend kFakeBackend = {
    [] { return g_Fake.loadable; },
    [](int32_t pad, SGamepadState* s) {
        if (pad < 0 || pad >= GAMEPAD_COUNT || !g_Fake.present[pad]) return false;
        *s = g_Fake.state[pad];
        return true;
    },
    [](int32_t pad, int32_t* subtype) {
        *subtype = g_Fake.subtype[pad];
        return true;
    },
    [](int32_t pad, uint16_t l, uint16_t r) {
        g_Fake.motorLeft[pad] = l;
        g_Fake.motorRight[pad] = r;
        g_Fake.vibrationCalls++;
    },
};

// Empties the fake, sets the game's gamepad usage flag and installs the fake.
inline void FakeGamepad_Install()
{
    g_Fake = FakePads{};
    g_Gen8.usageFlags = GAMEPAD_USAGE_FLAG;
    Gamepad_SetBackend(&kFakeBackend);
}

// Closes the pads and takes the fake out again.
inline void FakeGamepad_Remove()
{
    Gamepad_Shutdown();
    Gamepad_SetBackend(nullptr);
}
