// What the interaction built-ins need of other layers: the text drawing of
// the visual assets and the classic joysticks.
#pragma once

#include <cstdint>

// Draws text with the current font, alignment and colour; -1 separation and
// width for the defaults.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
// The text's width in pixels in the current font.
float Text_Width(const char* text, int32_t separation, int32_t width);

// The classic joysticks (1 or 2). Positions are raw 0..65535 with the centre
// at 32768; the point of view is in hundredths of a degree, 65535 centred.
struct SJoystickCaps {
    char name[260];
    int32_t axes;
    int32_t buttons;
    uint32_t flags; // non-zero when the stick has a point of view hat
};
enum eJoystickAxis { JOY_AXIS_X = 0, JOY_AXIS_Y, JOY_AXIS_Z, JOY_AXIS_R, JOY_AXIS_U, JOY_AXIS_V };
bool Joystick_GetCaps(int32_t joystick, SJoystickCaps* caps);
bool Joystick_GetAxis(int32_t joystick, int32_t axis, uint32_t* position);
bool Joystick_GetButtons(int32_t joystick, uint32_t* buttons);
bool Joystick_GetPov(int32_t joystick, uint32_t* pov);
