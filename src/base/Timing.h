// The microsecond clock and the wait used by the frame limiter.
#pragma once

#include <cstdint>

// Ticks per second of the clock (the monotonic clock counts nanoseconds), or
// 0 before Timing_Init.
extern int64_t g_TimerFrequency;
// The clock's count at Timing_Init; the randomize built-in mixes it into its
// seed.
extern int64_t g_TimerStart;

void Timing_Init();
// Microseconds since Timing_Init; safe to call from any thread.
int64_t Timing_GetMicroseconds();
// Waits the given microseconds (at most three seconds), pumping the window's
// messages at least once; 0 or less returns at once.
void Timing_Wait(int64_t microseconds);
// The frame limiter's wait: Timing_Wait.
void Common_Sleep(int64_t microseconds);

// The function that takes the window's waiting messages, which Timing_Wait
// and other long waits call to keep the window responsive; the runner's
// start-up installs it. Null (the default) pumps nothing.
void Timing_SetMessagePump(void (*pump)());
// Calls the installed message pump, if any.
void Timing_PumpMessages();
