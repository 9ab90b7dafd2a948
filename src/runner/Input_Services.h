// What the window and the input state need of other parts of the runner:
// the game's settings (general and options chunks, the entry module), the
// game end, gamepads and the pause event.
#pragma once

#include <cstdint>

#include "runner/GameSettings.h"
#include "runner/Gamepad.h"
#include "runner/Main.h"
#include "runner/Option_Main.h"

// Game control: ends the game at the end of the current frame.
void Game_RequestEnd();
// Platform built-ins: a pause event for this frame (the window lost the
// focus to another program).
void ZuzoFunctions_RegisterPauseEvent();
