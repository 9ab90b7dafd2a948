// The two classic joysticks, read through SDL's joystick API: joystick 1 is
// the first device SDL lists, joystick 2 the second. Positions are given as
// 0..65535 with the centre at 32768, the point of view in hundredths of a
// degree clockwise from up, 65535 when centred.
#include "platform/Joystick.h"

#include <SDL.h>

#include <cstring>

namespace {

SDL_Joystick* s_Sticks[2] = {};

// The open device of joystick 1 or 2, opened when first asked for and
// reopened after it was unplugged; null when there is none.
SDL_Joystick* Stick(int32_t joystick)
{
    if (joystick < 1 || joystick > 2) return nullptr;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    SDL_JoystickUpdate();
    SDL_Joystick*& stick = s_Sticks[joystick - 1];
    if (stick && !SDL_JoystickGetAttached(stick)) {
        SDL_JoystickClose(stick);
        stick = nullptr;
    }
    if (!stick && joystick - 1 < SDL_NumJoysticks()) stick = SDL_JoystickOpen(joystick - 1);
    return stick;
}


bool SystemGetCaps(int32_t joystick, SJoystickCaps* caps)
{
    SDL_Joystick* stick = Stick(joystick);
    if (!stick) return false;
    const char* name = SDL_JoystickName(stick);
    std::memset(caps, 0, sizeof *caps);
    std::strncpy(caps->name, name ? name : "", sizeof caps->name - 1);
    caps->axes = SDL_JoystickNumAxes(stick);
    caps->buttons = SDL_JoystickNumButtons(stick);
    caps->flags = SDL_JoystickNumHats(stick) > 0 ? 1 : 0;
    return true;
}

bool SystemGetAxis(int32_t joystick, int32_t axis, uint32_t* position)
{
    SDL_Joystick* stick = Stick(joystick);
    if (!stick || axis < 0 || axis >= SDL_JoystickNumAxes(stick)) return false;
    *position = (uint32_t)(SDL_JoystickGetAxis(stick, axis) + 32768);
    return true;
}

bool SystemGetButtons(int32_t joystick, uint32_t* buttons)
{
    SDL_Joystick* stick = Stick(joystick);
    if (!stick) return false;
    int count = SDL_JoystickNumButtons(stick);
    uint32_t bits = 0;
    for (int i = 0; i < count && i < 32; i++)
        if (SDL_JoystickGetButton(stick, i)) bits |= 1u << i;
    *buttons = bits;
    return true;
}

bool SystemGetPov(int32_t joystick, uint32_t* pov)
{
    SDL_Joystick* stick = Stick(joystick);
    if (!stick) return false;
    if (SDL_JoystickNumHats(stick) < 1) {
        *pov = 65535;
        return true;
    }
    switch (SDL_JoystickGetHat(stick, 0)) {
    case SDL_HAT_UP: *pov = 0; break;
    case SDL_HAT_RIGHTUP: *pov = 4500; break;
    case SDL_HAT_RIGHT: *pov = 9000; break;
    case SDL_HAT_RIGHTDOWN: *pov = 13500; break;
    case SDL_HAT_DOWN: *pov = 18000; break;
    case SDL_HAT_LEFTDOWN: *pov = 22500; break;
    case SDL_HAT_LEFT: *pov = 27000; break;
    case SDL_HAT_LEFTUP: *pov = 31500; break;
    default: *pov = 65535; break;
    }
    return true;
}

bool SystemRead(int32_t joystick, int32_t* x, int32_t* y, uint32_t* buttons)
{
    uint32_t px = 32768, py = 32768;
    if (!SystemGetButtons(joystick, buttons)) return false;
    // A stick without a second axis rests at the centre on it.
    SystemGetAxis(joystick, JOY_AXIS_X, &px);
    SystemGetAxis(joystick, JOY_AXIS_Y, &py);
    *x = (int32_t)px;
    *y = (int32_t)py;
    return true;
}

} // namespace

const SJoystickSource g_SystemJoysticks = {SystemGetCaps, SystemGetAxis, SystemGetButtons, SystemGetPov, SystemRead};
SJoystickSource g_JoystickSource = {SystemGetCaps, SystemGetAxis, SystemGetButtons, SystemGetPov, SystemRead};

bool Joystick_GetCaps(int32_t joystick, SJoystickCaps* caps) { return g_JoystickSource.getCaps(joystick, caps); }
bool Joystick_GetAxis(int32_t joystick, int32_t axis, uint32_t* position)
{
    return g_JoystickSource.getAxis(joystick, axis, position);
}
bool Joystick_GetButtons(int32_t joystick, uint32_t* buttons) { return g_JoystickSource.getButtons(joystick, buttons); }
bool Joystick_GetPov(int32_t joystick, uint32_t* pov) { return g_JoystickSource.getPov(joystick, pov); }
bool Joystick_Read(int32_t joystick, int32_t* x, int32_t* y, uint32_t* buttons)
{
    return g_JoystickSource.read(joystick, x, y, buttons);
}
