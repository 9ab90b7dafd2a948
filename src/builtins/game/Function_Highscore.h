// The high-score table's built-ins (highscore_*, draw_highscore).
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

// The texts of the table's form before a game sets its own; the interaction
// group's start-up step calls it.
void Highscore_SetDefaults();
