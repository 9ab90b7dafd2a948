#include "base/Thread.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

CMutex::CMutex(const char* name) : m_Name(name ? name : "")
{
}

bool CMutex::Lock()
{
    m_Lock.lock();
    return true;
}

void CMutex::Unlock()
{
    m_Lock.unlock();
}

CThread::CThread() : m_TermMutex(new CMutex("TermMutex"))
{
}

CThread::~CThread()
{
    // A thread still running would go on using this object; waiting for it
    // is the only safe way out when an owner forgot to join.
    Join();
    delete m_TermMutex;
    m_TermMutex = nullptr;
}

bool CThread::Start(ThreadCallback callback, void* userData)
{
    // A CThread runs once; starting it again while its first thread is not
    // joined would lose that thread's handle.
    if (m_HasThread) {
        m_LastError = EBUSY;
        return false;
    }
    m_UserData = userData;
    m_Callback = callback;
    m_Running.store(1);
    // No attributes: the system's default stack size.
    int error = pthread_create(&m_Thread, nullptr, &CThread::ThreadMain, this);
    if (error != 0) {
        m_LastError = error;
        m_Running.store(0);
        return false;
    }
    m_HasThread = true;
    return true;
}

void* CThread::ThreadMain(void* self)
{
    CThread* thread = (CThread*)self;
    int32_t result = thread->m_Callback ? thread->m_Callback(thread) : 0;
    thread->m_Running.store(0);
    return (void*)(intptr_t)result;
}

void CThread::Join()
{
    if (!m_HasThread) return;
    pthread_join(m_Thread, nullptr);
    m_HasThread = false;
}

void CThread::RequestStop()
{
    m_TermMutex->Lock();
    m_StopRequest = 1;
    m_TermMutex->Unlock();
}

bool CThread::IsStopRequested()
{
    m_TermMutex->Lock();
    bool stop = m_StopRequest != 0;
    m_TermMutex->Unlock();
    return stop;
}

void Thread_Sleep(int32_t milliseconds)
{
    if (milliseconds <= 0) {
        sched_yield(); // a zero sleep still gives other threads a turn
        return;
    }
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
