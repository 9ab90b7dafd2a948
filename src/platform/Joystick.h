// The two classic joysticks (1 and 2). Positions are raw 0..65535 with the
// centre at 32768; the point of view is in hundredths of a degree clockwise
// from up, 65535 when centred. Each operation is false when the joystick
// cannot be read.
#pragma once

#include <cstdint>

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
bool Joystick_Read(int32_t joystick, int32_t* x, int32_t* y, uint32_t* buttons);

// Where the operations above read: the system's joysticks (through SDL)
// unless a test installs sticks of its own.
struct SJoystickSource {
    bool (*getCaps)(int32_t joystick, SJoystickCaps* caps);
    bool (*getAxis)(int32_t joystick, int32_t axis, uint32_t* position);
    bool (*getButtons)(int32_t joystick, uint32_t* buttons);
    bool (*getPov)(int32_t joystick, uint32_t* pov);
    bool (*read)(int32_t joystick, int32_t* x, int32_t* y, uint32_t* buttons);
};
extern SJoystickSource g_JoystickSource;
// The system's joysticks, for putting them back.
extern const SJoystickSource g_SystemJoysticks;
