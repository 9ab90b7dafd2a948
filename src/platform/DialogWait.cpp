#include "platform/DialogWait.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kSignalCount = 2;
constexpr int kSignals[kSignalCount] = {SIGTERM, SIGINT};

int BitOf(int sig) { return sig == SIGTERM ? 1 : sig == SIGINT ? 2 : 0; }

// What the handler, the waits and a process forked for a dialog share. It
// lives in a page mapped shared, so that the forked process sees a request
// that comes after its fork and the waiting side learns its id.
struct SShared {
    // The signals (their bits) that came during a dialog wait of this run.
    std::atomic<int> requested{0};
    // The process forked for the dialog being waited for; 0 for none.
    std::atomic<int> dialogPid{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler and a forked process use it");

// Without a shared page (it could not be mapped) a forked process is not
// seen: its dialog then stays until it is answered.
SShared s_Unshared;
SShared* s_Shared = &s_Unshared;
// The self-pipe: the handler writes a byte to it; it is never read from
// during a run, so it stays readable once a request came.
int s_Pipe[2] = {-1, -1};

std::once_flag s_SetUp;
std::mutex s_Lock;
int s_Depth = 0;
struct sigaction s_Previous[kSignalCount];
bool s_Installed[kSignalCount] = {};
// The signals already raised again at the end of a wait.
int s_HandedOn = 0;

// Set while this thread runs a dialog that forks its process.
thread_local bool t_ForkingDialog = false;

// Async-signal-safe: a flag and a byte in the pipe; the waits do the rest.
void OnSignal(int sig)
{
    const int saved = errno;
    s_Shared->requested.fetch_or(BitOf(sig));
    if (s_Pipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = write(s_Pipe[1], &byte, 1);
        (void)written; // a full pipe is readable already
    }
    errno = saved;
}

// In a process just forked: when the thread that forked it runs a dialog,
// the process is the dialog's. It ends with a request sent to it as a
// program does (it got a copy of the waiting side's handler), tells the
// waiting side its id, and ends at once when a request came already. The
// order (id first, then the look at the request; the handler the other way
// round) leaves no request in between that neither side sees.
void OnForkChild()
{
    if (!t_ForkingDialog) return;
    t_ForkingDialog = false;
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        if (s_Installed[i]) sigaction(kSignals[i], &byDefault, nullptr);
    s_Shared->dialogPid.store((int)getpid());
    if (s_Shared->requested.load() != 0) _exit(1);
}

void SetUp()
{
    std::call_once(s_SetUp, [] {
        void* page = mmap(nullptr, sizeof(SShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) s_Shared = new (page) SShared();
        if (pipe2(s_Pipe, O_CLOEXEC | O_NONBLOCK) != 0) s_Pipe[0] = s_Pipe[1] = -1;
        pthread_atfork(nullptr, nullptr, OnForkChild);
    });
}

// The watcher of a dialog that forks its process: when a request comes it
// ends that process; it returns once its stop pipe is written to.
void* WatchForkedDialog(void* stopFd)
{
    pollfd fds[2] = {{(int)(intptr_t)stopFd, POLLIN, 0}, {s_Pipe[0], POLLIN, 0}};
    nfds_t count = s_Pipe[0] >= 0 ? 2 : 1;
    for (;;) {
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (count == 2 && fds[1].revents != 0) {
            // A process forked after this look ends by itself (OnForkChild).
            // The dialog's process holds nothing to save, and a signal the
            // process ignores (one not taken by the wait) stays ignored in
            // it: it is killed.
            const int pid = s_Shared->dialogPid.load();
            if (pid > 0) kill(pid, SIGKILL);
            count = 1;
        }
    }
    return nullptr;
}

} // namespace

void DialogWait_Begin()
{
    SetUp();
    std::lock_guard<std::mutex> guard(s_Lock);
    if (s_Depth++ > 0) return;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        s_Installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &s_Previous[i]) != 0) continue;
        // A signal the process was started to ignore stays ignored.
        if (!(s_Previous[i].sa_flags & SA_SIGINFO) && s_Previous[i].sa_handler == SIG_IGN) continue;
        s_Installed[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
    }
}

void DialogWait_End()
{
    int handOn = 0;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        if (s_Depth == 0 || --s_Depth > 0) return;
        for (int i = 0; i < kSignalCount; ++i) {
            if (s_Installed[i]) sigaction(kSignals[i], &s_Previous[i], nullptr);
            s_Installed[i] = false;
        }
        handOn = s_Shared->requested.load() & ~s_HandedOn;
        s_HandedOn |= handOn;
    }
    // Each request once, to whoever handles it when no dialog is open.
    for (int sig : kSignals)
        if (handOn & BitOf(sig)) raise(sig);
}

bool DialogWait_Requested()
{
    SetUp();
    return s_Shared->requested.load() != 0;
}

int DialogWait_RequestFd()
{
    SetUp();
    return s_Pipe[0];
}

bool DialogWait_RunForking(const std::function<void()>& show)
{
    DialogWait_Begin();
    bool ended = DialogWait_Requested();
    if (!ended) {
        s_Shared->dialogPid.store(0);
        int stop[2] = {-1, -1};
        pthread_t watcher;
        const bool watching = pipe2(stop, O_CLOEXEC) == 0 &&
                              pthread_create(&watcher, nullptr, WatchForkedDialog, (void*)(intptr_t)stop[0]) == 0;
        t_ForkingDialog = true;
        show();
        t_ForkingDialog = false;
        if (watching) {
            const char byte = 1;
            while (write(stop[1], &byte, 1) < 0 && errno == EINTR) {
            }
            pthread_join(watcher, nullptr);
        }
        for (int fd : stop)
            if (fd >= 0) close(fd);
        s_Shared->dialogPid.store(0);
        ended = DialogWait_Requested();
    }
    DialogWait_End();
    return !ended;
}

void DialogWait_Reset()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Shared->requested.store(0);
    s_HandedOn = 0;
    if (s_Pipe[0] < 0) return;
    char drain[64];
    while (read(s_Pipe[0], drain, sizeof drain) > 0) {
    }
}
