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
// Steps completed in this run.
extern int64_t g_StepCounter;
extern bool g_DrawEventsEnabled;
// One of the codes below (the frame carries it out), else the room to go to
// after this step. The codes are stored in saves.
extern int32_t g_PendingRoom;
constexpr int32_t PENDING_ROOM_NONE = -1;
constexpr int32_t PENDING_ROOM_END_GAME = -100;
constexpr int32_t PENDING_ROOM_RESTART = -200;
// Load the saved game that game_load named.
constexpr int32_t PENDING_ROOM_LOAD = -300;
// End the game after an error (or to start a player run).
constexpr int32_t PENDING_ROOM_END_AFTER_ERROR = -400;

// What the frame calls of the built-in functions each step, filled at
// start-up by the layer above. The frame and the asynchronous stage skip a
// null member, so a run of frames without the built-ins (a test of the room
// and its events) needs no table.
struct SFrameHost {
    // The platform services' per-step work, before the room steps.
    void (*tick)();
    // The asynchronous stage's first steps, in this order, before the
    // requests are polled: purchases, push notifications, queued script calls.
    void (*iapEvents)();
    void (*asyncUpdate)();
    void (*dispatchCallbacks)();
};
extern SFrameHost g_FrameHost;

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

// The deferred list of activation requests: the activation built-ins add
// one; the room applies them between phases.
void Run_AddActivationRequest();
int32_t Run_ActivationRequestCount();

// Starts and ends a game: the start-up uses them, and so does a restart.
void StartGame();
void Run_Start();
