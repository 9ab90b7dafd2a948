// The input built-ins: keyboard, mouse, joystick and io.
#pragma once

#include <cstdint>

// The double-click flag of device_mouse_dbclick_enable.
extern uint8_t g_MouseDoubleClick;
