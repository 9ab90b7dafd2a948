// The display, window and screen built-ins and the switches they own.
#pragma once

#include <cstdint>

// Anti-aliasing of vector sprites: on or off, and its level 0..1.
extern uint8_t g_SwfAntiAlias;
extern float g_SwfAntiAliasLevel;
// What window_get_visible answers: the window is always shown.
extern uint8_t g_WindowVisible;
