// One frame of the run: timing, audio tick, the room step, drawing,
// presenting and the pending room change; the step with its phases in
// order, the motion pass and the deferred lists flushed between phases.
#pragma once

#include <cstdint>

class CInstance;

// Frames of the last completed second.
extern int32_t g_Fps;
// Microseconds between the last two steps.
extern int64_t g_DeltaTime;

void Run_EnterMainLoop();
// Returns the current room's speed.
int32_t Run_Frame();
void Run_Step();
// True when the room's physics world moved the instances.
bool Run_Motion(bool anyOnPath);
void Run_FlushDeferred();
void Run_LoadGame();

// The wait before a frame, from the microseconds elapsed since the last
// frame's scheduled start at the given room speed: 1,000,000 / speed less
// the elapsed time, between 0 and 1,000,000.
int64_t Run_FrameWait(int64_t elapsed, int32_t speed);

// Starts and ends a game: the start-up uses them, and so does a restart.
void StartGame();
void Run_Start();
// Ends the game: room-end and game-end events, rooms in play, extensions.
void Run_EndGame();
