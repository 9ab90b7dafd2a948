// How a debugger enters the interpreter. The interpreter knows nothing of the
// debugger's transport: whoever serves a debugger fills g_VMDebugHook and sets
// g_VMDebugActive while it serves one. The dispatch loop tests only that flag,
// at the places it already tests it; the hook's functions run only while it is
// set.
#pragma once

#include <cstdint>

struct SVMDebugHook {
    // True while a debugger is connected.
    bool (*isConnected)();
    // Serves the debugger until it resumes the game or asks for a step.
    void (*waitWhilePaused)();
    // Polls the debugger once (from long-running byte code).
    void (*tick)();
    // Hands the debugger the text of an error report, which its next view of
    // the paused game shows (the error report calls it before it waits).
    void (*setStatusText)(const char* text);
};
extern SVMDebugHook g_VMDebugHook;

// True while a debugger is served: the dispatch loop then runs its
// per-instruction hooks (instruction counter, periodic poll, stepping, forced
// breaks). Every member of g_VMDebugHook is set whenever this is.
extern bool g_VMDebugActive;
// When the debugger was last polled (microseconds, monotonic clock); the
// periodic poll of long-running byte code falls due half a second later.
extern int64_t g_VMDebugLastPoll;
