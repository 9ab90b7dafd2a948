// The display, window and screen built-ins and the switches they own.
#pragma once

#include <cstdint>

// What window_get_visible answers: the window is always shown.
extern uint8_t g_WindowVisible;
