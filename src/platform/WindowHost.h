// What the window hands to the rest of the game: the input events it
// translates and the few requests it makes of the game. The window's event
// pump (Window_PumpEvents) calls a member once per event, and the input
// layer fills the members with its own functions, so an event reaches the
// input state in one call up. The table is filled before the window is
// created; a null member drops that event.
#pragma once

#include <cstdint>

struct SWindowHost {
    void (*keyDown)(int32_t vk, bool repeat);
    void (*keyUp)(int32_t vk);
    // One UTF-16 unit of typed text.
    void (*charTyped)(uint16_t unit);
    // Client coordinates, cut to 16 bits as the window reports them.
    void (*mouseDown)(int32_t button, int32_t x, int32_t y);
    void (*mouseUp)(int32_t button, int32_t x, int32_t y);
    // One notch of the wheel, positive away from the user.
    void (*wheel)(int32_t delta, bool* handled);
    // A gamepad or joystick was plugged in or removed.
    void (*gamepadsChanged)();
    // The window lost the focus to another program (not to a window of the
    // game's own).
    void (*focusLost)();
    // Alt+F4 was pressed.
    void (*closeRequested)();
};
extern SWindowHost g_WindowHost;

// The game's settings the window is created with.
struct SWindowSettings {
    uint32_t infoFlags;     // STARTUP_* flags of the general chunk
    const char* caption;
    bool altEnterToggles;   // Alt+Enter switches full screen
    bool showCursor;        // the cursor shows over the window
};
