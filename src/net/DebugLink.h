// The debugger link as the rest of the runner sees it. This runner never
// starts the link's remote interface, so the link stays idle.
#pragma once

#include <cstdint>

// True while the link has a debugger server. The interpreter reads it to
// decide whether its per-instruction hooks (instruction counter, periodic
// poll, stepping, forced breaks) run at all; nothing in this runner sets it.
extern bool g_DebugLinkHasServer;
// When the link last polled the debugger (microseconds, monotonic clock).
extern int64_t g_DebugLastPollTime;

// When set, every console line is also copied into the link's log buffer.
extern bool g_DebugLogCapture;
void Debug_AppendLog(const char* text);

// The start hook, called once at start-up.
void Debug_InitRemoteInterface();
// Polls the debugger once (per frame, and from long-running byte code).
void Debug_Tick();
// True while a debugger is connected.
bool Debug_IsConnected();
// Pumps messages and polls the debugger until the game is resumed.
void Debug_WaitWhilePaused();
// Steps from the current line: 0 into, 1 over, 2 out.
void Debug_StepToLine(int mode);
// Keep the link polled from a thread of its own while a modal dialog is open.
void Debug_StartBackgroundPoll();
void Debug_StopBackgroundPoll();
