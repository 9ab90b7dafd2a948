// Start-up and shutdown of the input state (keyboard, mouse, virtual keys,
// record and playback).
#pragma once

// After the window exists: clears the input state, opens a record or
// playback file, makes the virtual keys.
void IO_Init();
// Shuts the gamepads down, closes the record file, frees the virtual keys.
void IO_Shutdown();
// The main loop's copy of the window's pointer records before each frame.
void IO_SnapshotPointers();
