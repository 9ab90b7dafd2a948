#include "base/Timing.h"

#include <cerrno>
#include <ctime>

int64_t g_TimerFrequency = 0;
int64_t g_TimerStart = 0;

namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int64_t MAX_WAIT_US = 3000000;

void (*s_MessagePump)() = nullptr;

int64_t ClockNanos()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * NANOS_PER_SECOND + ts.tv_nsec;
}

// Sleeps until the monotonic clock reaches the given microsecond reading of
// Timing_GetMicroseconds. An absolute deadline makes an interrupted sleep
// resume without drifting.
void SleepUntilMicroseconds(int64_t targetUs)
{
    int64_t nanos = g_TimerStart + targetUs * 1000;
    timespec ts;
    ts.tv_sec = (time_t)(nanos / NANOS_PER_SECOND);
    ts.tv_nsec = (long)(nanos % NANOS_PER_SECOND);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace

void Timing_Init()
{
    // The monotonic clock always exists on Linux and never jumps with the
    // wall clock; it stands in for a performance counter of 1 GHz.
    g_TimerFrequency = NANOS_PER_SECOND;
    g_TimerStart = ClockNanos();
}

int64_t Timing_GetMicroseconds()
{
    int64_t ticks = ClockNanos() - g_TimerStart;
    if (g_TimerFrequency <= 0) return ticks / 1000;
    // Whole seconds and the remainder apart, so the product cannot overflow
    // however long the runner has been up.
    return ticks / g_TimerFrequency * 1000000 + ticks % g_TimerFrequency * 1000000 / g_TimerFrequency;
}

void Timing_Wait(int64_t us)
{
    if (us <= 0) return;
    if (us > MAX_WAIT_US) us = MAX_WAIT_US;
    int64_t t0 = Timing_GetMicroseconds();
    int64_t target = t0 + us;
    // The coarse part: whole milliseconds, leaving about one for the fine
    // wait below.
    if (us >= 2000) SleepUntilMicroseconds(t0 + (us - 1000) / 1000 * 1000);
    // The fine part pumps the window's messages between short absolute
    // sleeps, so the window stays responsive without keeping a core busy.
    for (;;) {
        Timing_PumpMessages();
        int64_t now = Timing_GetMicroseconds();
        if (now >= target || now < t0) break;
        int64_t next = now + 1000;
        SleepUntilMicroseconds(next < target ? next : target);
    }
}

void Common_Sleep(int64_t us)
{
    Timing_Wait(us);
}

void Timing_SetMessagePump(void (*pump)())
{
    s_MessagePump = pump;
}

void Timing_PumpMessages()
{
    if (s_MessagePump) s_MessagePump();
}
