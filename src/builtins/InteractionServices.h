// What the interaction built-ins need of other layers: the text drawing of
// the visual assets and the classic joysticks.
#pragma once

#include <cstdint>

// Draws text with the current font, alignment and colour; -1 separation and
// width for the defaults.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
// The text's width in pixels in the current font.
float Text_Width(const char* text, int32_t separation, int32_t width);

// The classic joysticks.
#include "platform/Joystick.h"
