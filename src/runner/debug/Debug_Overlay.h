// The game's page of the debug overlay: the overlay (graphics/
// Graphics_Overlay.h) draws the frame-rate line and the timing bar, and calls
// this page through its host table for what needs the game: the pointer in
// room coordinates, the taps of the corner menu, the menu with the game's
// name and version, and the audio debug views.
#pragma once

#include <cstdint>

// Fills g_OverlayHost with the page below; start-up calls it once.
void DebugOverlay_InstallHost();

// Maps the first mouse to the overlay's pointer (through the room, or its
// first view's port when views are on) and, on a release of the left button,
// feeds the tap sequences and the menu's buttons, which change
// g_DebugOverlayFlags.
void DebugOverlay_HandleInput();
// The corner menu: a dark strip, the runner's and the game's lines, CLOSE,
// and when expanded the FPS and AUDIO switches.
void DebugOverlay_DrawMenu();
// What the switch word selects: the menu, then the audio views.
void DebugOverlay_DrawPage(uint32_t flags);
