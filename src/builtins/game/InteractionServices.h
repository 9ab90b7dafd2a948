// What the interaction built-ins need of other layers: the text drawing of
// the visual assets and the classic joysticks.
#pragma once

#include <cstdint>

// The text drawing draw_highscore lays its table out with: the text module's
// Text_Width and Text_Draw (current font, alignment and colour; -1
// separation and width for the defaults). Tests that record the layout put
// their own functions in the table.
struct SHighscoreText {
    float (*width)(const char* text, int32_t separation, int32_t width);
    void (*draw)(float x, float y, const char* text, int32_t separation, int32_t width);
};
extern SHighscoreText g_HighscoreText;

// The classic joysticks.
#include "platform/Joystick.h"
