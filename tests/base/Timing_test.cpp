#include "base/Timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

int g_Pumps = 0;
void CountPump()
{
    ++g_Pumps;
}

int64_t ProcessCpuMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

class TimingTest : public testing::Test {
protected:
    void SetUp() override
    {
        Timing_Init();
        g_Pumps = 0;
        Timing_SetMessagePump(&CountPump);
    }
    void TearDown() override { Timing_SetMessagePump(nullptr); }
};

} // namespace

TEST_F(TimingTest, ClockStartsAtInitAndNeverGoesBack)
{
    EXPECT_EQ(g_TimerFrequency, 1000000000);
    EXPECT_NE(g_TimerStart, 0);
    // The clock reads no more than the time that passed since its start,
    // measured around it (however long the machine took meanwhile).
    const auto before = std::chrono::steady_clock::now();
    Timing_Init();
    int64_t last = Timing_GetMicroseconds();
    const auto passed = std::chrono::steady_clock::now() - before;
    EXPECT_GE(last, 0);
    EXPECT_LE(last, std::chrono::duration_cast<std::chrono::microseconds>(passed).count());
    for (int i = 0; i < 10000; ++i) {
        int64_t now = Timing_GetMicroseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST_F(TimingTest, NoWaitForZeroOrNegativeTimes)
{
    for (int64_t us : {0LL, -1LL, -5000000LL, (long long)INT64_MIN}) {
        Timing_Wait(us);
        Common_Sleep(us);
    }
    EXPECT_EQ(g_Pumps, 0);
}

TEST_F(TimingTest, WaitsLastAtLeastTheirTimeAndPumpMessages)
{
    for (int64_t us : {1LL, 500LL, 1999LL, 2000LL, 25000LL}) {
        SCOPED_TRACE(us);
        g_Pumps = 0;
        int64_t start = Timing_GetMicroseconds();
        Timing_Wait(us);
        EXPECT_GE(Timing_GetMicroseconds() - start, us);
        EXPECT_GE(g_Pumps, 1);
    }
}

// Without a window nothing is pumped; a pump installed later is what waits
// and explicit pumps call.
TEST_F(TimingTest, OnlyTheInstalledPumpIsCalled)
{
    Timing_SetMessagePump(nullptr);
    Timing_Wait(1500);
    Timing_PumpMessages();
    EXPECT_EQ(g_Pumps, 0);
    Timing_SetMessagePump(&CountPump);
    Timing_PumpMessages();
    EXPECT_EQ(g_Pumps, 1);
}

// The wait sleeps instead of spinning: a long wait costs next to no CPU time.
TEST_F(TimingTest, WaitingDoesNotKeepACoreBusy)
{
    int64_t cpu = ProcessCpuMicroseconds();
    Timing_Wait(300000);
    Common_Sleep(1500);
    EXPECT_LT(ProcessCpuMicroseconds() - cpu, 60000);
}

// A wait for ten seconds ends after three: a machine slow to wake the wait
// would have to be seven seconds late to reach the time asked for.
TEST_F(TimingTest, WaitsAreCappedAtThreeSeconds)
{
    int64_t start = Timing_GetMicroseconds();
    Timing_Wait(10000000);
    int64_t waited = Timing_GetMicroseconds() - start;
    EXPECT_GE(waited, 3000000);
    EXPECT_LT(waited, 10000000);
}
