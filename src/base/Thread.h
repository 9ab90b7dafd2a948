// Worker threads and the locks that guard the state they share with the
// main thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A process-local recursive lock. The name identifies it in diagnostics only;
// two mutexes with the same name are two different locks. The thread that
// holds it may lock it again and must unlock it as many times.
class CMutex {
public:
    explicit CMutex(const char* name);
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Blocks until the calling thread holds the lock; always true.
    bool Lock();
    // Releases one level of the calling thread's hold.
    void Unlock();
    const char* Name() const { return m_Name.c_str(); }

private:
    std::recursive_mutex m_Lock;
    std::string m_Name;
};

class CThread;
typedef int32_t (*ThreadCallback)(CThread* thread);

// A worker thread with a running flag and a stop request. Made with new,
// started once, never restarted. To stop one: RequestStop() (the stop request
// under the TermMutex), Join(), then delete it; the destructor deletes the
// TermMutex with it.
class CThread {
public:
    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread on the callback with the default stack size. True
    // when it was created. False with an error code in m_LastError: the
    // system's when it refused (running is then 0 again), or EBUSY when this
    // CThread still holds a thread that was not joined (nothing changes).
    bool Start(ThreadCallback callback, void* userData);
    // Waits without limit until the thread has ended.
    void Join();

    // The stop request, read and written under the TermMutex.
    void RequestStop();
    bool IsStopRequested();

    // The thread's entry: runs the callback, then clears running; the
    // callback's result is the thread's exit code.
    static void* ThreadMain(void* self);

    pthread_t m_Thread{};
    bool m_HasThread = false;
    int32_t m_LastError = 0;
    uint8_t m_StopRequest = 0;
    std::atomic<uint8_t> m_Running{0};
    void* m_UserData = nullptr;
    ThreadCallback m_Callback = nullptr;
    CMutex* m_TermMutex = nullptr;
};

// Suspends the calling thread for the given milliseconds.
void Thread_Sleep(int32_t milliseconds);
