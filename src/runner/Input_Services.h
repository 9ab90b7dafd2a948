// What the window and the input state need of other parts of the runner:
// the game's settings, the game end, gamepads and the pause event. Their
// owning modules define them; until those exist in a build, the weak
// definitions in Input_Services.cpp stand in (operations log once that they
// are missing and do nothing; settings keep their defaults).
#pragma once

#include <cstdint>

// Entry: this run is a game with a game to return to (-exit).
extern uint8_t g_LaunchedWithReturn;

// Options chunk: show the cursor over the window; Alt+Enter toggles full
// screen (g_OptionShowCursor, g_OptionAltEnter).
#include "runner/Option_Main.h"

// General chunk: the info-flag word (0x1 full screen, 0x20 show the cursor,
// 0x40 sizeable, 0x4000 borderless, ...) and the display name, the window's
// first caption.
extern uint32_t g_GameInfoFlags;
extern const char* g_GameDisplayName;

// Game control: ends the game at the end of the current frame.
void Game_RequestEnd();
// Platform built-ins: a pause event for this frame (the window lost the
// focus to another program).
void ZuzoFunctions_RegisterPauseEvent();
// Gamepads: look for new or lost pads; poll them once per step; shut down.
void Gamepad_Discover();
void Gamepad_Poll();
void Gamepad_Shutdown();
