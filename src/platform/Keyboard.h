// The system keyboard as the window library keeps it for the game's window:
// which physical keys are held, the Num Lock state, and key events the game
// makes itself. Keys are SDL scan codes as plain numbers (KeyMap.h turns
// them into virtual-key codes and back).
#pragma once

// Whether the window library's event system runs (the window starts it);
// without it there is no key state and no event queue.
bool Keyboard_EventsStarted();

// Whether Num Lock is on for the game's keyboard.
bool Keyboard_GetNumLock();
// Turns Num Lock on or off for the game's keyboard only; the desktop's lock
// and its light stay as they are.
void Keyboard_SetNumLock(bool on);

// Whether the key of a scan code is held now, as the window library last
// saw it; false for a scan code out of range.
bool Keyboard_IsDown(int scancode);

// Queues a key press (down) or release of a scan code in the window
// library's event queue, with the current modifier state, where the next
// event pump takes it as a key of the player's. False when it could not be
// queued.
bool Keyboard_PostKey(int scancode, bool down);
