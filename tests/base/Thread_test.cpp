#include "base/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

namespace {

int32_t ReturnAtOnce(CThread* thread)
{
    *(int*)thread->m_UserData += 1;
    return 7;
}

// A polling worker as the owners write them: check the stop request under
// the TermMutex, do one pass, sleep.
struct Poller {
    std::atomic<int> passes{0};
};

int32_t PollUntilStopped(CThread* thread)
{
    Poller* poller = (Poller*)thread->m_UserData;
    for (;;) {
        thread->m_TermMutex->Lock();
        bool stop = thread->m_StopRequest != 0;
        thread->m_TermMutex->Unlock();
        if (stop) return 0;
        poller->passes.fetch_add(1);
        Thread_Sleep(16);
    }
}

} // namespace

TEST(Thread, CallbackThatReturnsAtOnce)
{
    CThread* thread = new CThread();
    EXPECT_EQ(thread->m_Running.load(), 0);
    ASSERT_NE(thread->m_TermMutex, nullptr);
    EXPECT_STREQ(thread->m_TermMutex->Name(), "TermMutex");
    int calls = 0;
    ASSERT_TRUE(thread->Start(&ReturnAtOnce, &calls));
    thread->Join();
    EXPECT_EQ(thread->m_Running.load(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread->m_LastError, 0);
    thread->Join(); // a second join is harmless
    delete thread;
}

TEST(Thread, StoppingAPollingWorkerTakesAtMostOnePass)
{
    Poller poller;
    CThread* thread = new CThread();
    ASSERT_TRUE(thread->Start(&PollUntilStopped, &poller));
    while (poller.passes.load() < 3) Thread_Sleep(1);
    EXPECT_EQ(thread->m_Running.load(), 1);
    // Never restarted: a second start while it runs is refused.
    EXPECT_FALSE(thread->Start(&PollUntilStopped, &poller));
    EXPECT_EQ(thread->m_Running.load(), 1);
    thread->RequestStop();
    int atRequest = poller.passes.load();
    thread->Join();
    EXPECT_LE(poller.passes.load(), atRequest + 1);
    EXPECT_EQ(thread->m_Running.load(), 0);
    EXPECT_TRUE(thread->IsStopRequested());
    delete thread;
}

TEST(Thread, DeletingARunningThreadWaitsForIt)
{
    Poller poller;
    CThread* thread = new CThread();
    ASSERT_TRUE(thread->Start(&PollUntilStopped, &poller));
    thread->RequestStop();
    delete thread; // joins first, so the worker never touches freed memory
    SUCCEED();
}

TEST(Thread, MutexIsRecursiveAndFreedAfterAsManyUnlocks)
{
    CMutex* mutex = new CMutex("comsiapevents");
    EXPECT_STREQ(mutex->Name(), "comsiapevents");
    EXPECT_TRUE(mutex->Lock());
    EXPECT_TRUE(mutex->Lock());

    struct Shared {
        CMutex* mutex;
        std::atomic<int> acquired{0};
    } shared{mutex};
    CThread* other = new CThread();
    ASSERT_TRUE(other->Start(
        [](CThread* t) -> int32_t {
            Shared* s = (Shared*)t->m_UserData;
            s->mutex->Lock();
            s->acquired = 1;
            s->mutex->Unlock();
            return 0;
        },
        &shared));
    mutex->Unlock();
    Thread_Sleep(50);
    EXPECT_EQ(shared.acquired.load(), 0) << "one unlock of two must not free the lock";
    mutex->Unlock();
    other->Join();
    EXPECT_EQ(shared.acquired.load(), 1);
    delete other;
    delete mutex;

    // Two mutexes with one name are two locks.
    CMutex a("same"), b("same");
    a.Lock();
    CThread* third = new CThread();
    std::atomic<int> gotB{0};
    struct Pair {
        CMutex* b;
        std::atomic<int>* got;
    } pair{&b, &gotB};
    ASSERT_TRUE(third->Start(
        [](CThread* t) -> int32_t {
            Pair* p = (Pair*)t->m_UserData;
            p->b->Lock();
            *p->got = 1;
            p->b->Unlock();
            return 0;
        },
        &pair));
    third->Join();
    EXPECT_EQ(gotB.load(), 1);
    a.Unlock();
    delete third;
}

// The system refuses the thread: a default stack larger than the address
// space cannot be mapped.
TEST(Thread, StartFailsWhenTheSystemRefusesTheThread)
{
    // The process's default stack made impossibly large for this start
    // only; the default is put back before any other thread is made.
    pthread_attr_t saved, attr;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, (size_t)1 << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&attr), 0);
    pthread_attr_destroy(&attr);

    CThread* thread = new CThread();
    int calls = 0;
    bool started = thread->Start(&ReturnAtOnce, &calls);
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&saved);
    EXPECT_FALSE(started);
    EXPECT_NE(thread->m_LastError, 0);
    EXPECT_EQ(thread->m_Running.load(), 0);
    thread->Join();
    EXPECT_EQ(calls, 0);
    delete thread;
}

TEST(Thread, SleepSuspendsForAtLeastTheTime)
{
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    Thread_Sleep(30);
    Thread_Sleep(0);
    Thread_Sleep(-5);
    clock_gettime(CLOCK_MONOTONIC, &b);
    int64_t ms = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000;
    EXPECT_GE(ms, 30);
}
