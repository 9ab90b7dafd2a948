/*
 * Thin wrappers over SDL's keyboard state and event queue; Keyboard_PostKey builds the event from
 * the scan code, its key under the current layout and the current modifiers.
 */
#include "platform/Keyboard.h"

#include <SDL.h>

bool Keyboard_EventsStarted()
{
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

bool Keyboard_GetNumLock()
{
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

void Keyboard_SetNumLock(bool on)
{
    const int mod = SDL_GetModState();
    SDL_SetModState((SDL_Keymod)(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

bool Keyboard_IsDown(int scancode)
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && scancode >= 0 && scancode < count && keys[scancode] != 0;
}

bool Keyboard_PostKey(int scancode, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = (SDL_Scancode)scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)scancode);
    event.key.keysym.mod = (Uint16)SDL_GetModState();
    // SDL_PushEvent returns 1 only when the event was queued.
    return SDL_PushEvent(&event) == 1;
}
