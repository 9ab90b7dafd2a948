#include "platform/FileDialog.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "platform/DialogWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A Windows-style pattern list ("*.win;*.*") as zenity wants it ("*.win *").
std::string PatternsFor(const char* patterns)
{
    std::string out;
    std::string one;
    auto flush = [&]() {
        if (one.empty()) return;
        if (one == "*.*") one = "*"; // every file, with or without a dot
        if (!out.empty()) out += ' ';
        out += one;
        one.clear();
    };
    for (const char* p = patterns; *p; ++p) {
        if (*p == ';' || *p == ' ') flush();
        else one += *p;
    }
    flush();
    return out;
}

// Reads what the program has written, without waiting when nonBlocking;
// true once its output is closed (it ended, or closed it).
bool ReadOutput(SDialogProgram* program)
{
    char chunk[1024];
    for (;;) {
        ssize_t n = read(program->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::memset(chunk, 0, sizeof chunk);
            return false;
        }
        if (n <= 0) break;
        size_t room = program->limit > program->output.size() ? program->limit - program->output.size() : 0;
        program->output.append(chunk, std::min(static_cast<size_t>(n), room));
    }
    std::memset(chunk, 0, sizeof chunk);
    return true;
}

// The dialog programs started and not yet collected. A process id is only
// given out again once its process was collected, so an id found here is
// the dialog's.
std::mutex s_DialogPidsLock;
std::vector<int> s_DialogPids;

void RememberDialogPid(int pid)
{
    std::lock_guard<std::mutex> guard(s_DialogPidsLock);
    s_DialogPids.push_back(pid);
}

void ForgetDialogPid(int pid)
{
    std::lock_guard<std::mutex> guard(s_DialogPidsLock);
    s_DialogPids.erase(std::remove(s_DialogPids.begin(), s_DialogPids.end(), pid), s_DialogPids.end());
}

void Wipe(std::string& text)
{
    std::memset(text.data(), 0, text.capacity());
    text.clear();
}

} // namespace

bool Platform_StartDialogProgram(const std::vector<std::string>& args, size_t limit, SDialogProgram* program)
{
    if (args.empty() || !program) return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    RememberDialogPid(pid);
    program->pid = pid;
    program->fd = pipeFds[0];
    program->limit = limit;
    program->output.clear();
    // Reserved whole: the answer is never moved to a bigger buffer and left
    // behind in the old one.
    program->output.reserve(limit);
    return true;
}

int Platform_PollDialogProgram(SDialogProgram* program)
{
    if (!program || program->pid <= 0) return DIALOG_PROGRAM_CANCELLED;
    if (program->fd >= 0 && ReadOutput(program)) {
        close(program->fd);
        program->fd = -1;
    }
    int status = 0;
    pid_t got;
    do got = waitpid(program->pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return DIALOG_PROGRAM_RUNNING;
    ForgetDialogPid(program->pid);
    program->pid = -1;
    // It ended: what it wrote last is in the pipe.
    if (program->fd >= 0) {
        ReadOutput(program);
        close(program->fd);
        program->fd = -1;
    }
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DIALOG_PROGRAM_CONFIRMED
                                                                    : DIALOG_PROGRAM_CANCELLED;
}

void Platform_EndDialogProgram(SDialogProgram* program)
{
    if (!program) return;
    if (program->pid > 0) {
        kill(program->pid, SIGTERM);
        while (waitpid(program->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ForgetDialogPid(program->pid);
        program->pid = -1;
    }
    if (program->fd >= 0) {
        close(program->fd);
        program->fd = -1;
    }
    Wipe(program->output);
}

namespace {

// Runs the program with the arguments and collects what it writes to its
// standard output (at most limit bytes), waiting for it to end. False when
// it could not be started or did not exit with status 0. A termination
// request ends the program and the wait (see DialogWait.h): false, and
// nothing is taken of what it wrote.
bool RunAndRead(const std::vector<std::string>& args, std::string& output, size_t limit)
{
    DialogWait_Begin();
    SDialogProgram program;
    int state = DIALOG_PROGRAM_CANCELLED;
    if (!DialogWait_Requested() && Platform_StartDialogProgram(args, limit, &program)) {
        const int request = DialogWait_RequestFd();
        while ((state = Platform_PollDialogProgram(&program)) == DIALOG_PROGRAM_RUNNING && !DialogWait_Requested()) {
            // A closed output (or descriptor -1) is left out by poll.
            pollfd p[2] = {{program.fd, POLLIN, 0}, {request, POLLIN, 0}};
            poll(p, 2, program.fd >= 0 ? 100 : 10);
        }
        if (state != DIALOG_PROGRAM_RUNNING) output.append(program.output);
        Platform_EndDialogProgram(&program);
    }
    DialogWait_End();
    return state == DIALOG_PROGRAM_CONFIRMED;
}

} // namespace

bool Platform_HasDisplay() { return HasDisplay(); }

bool Platform_IsDialogProgram(int pid)
{
    std::lock_guard<std::mutex> guard(s_DialogPidsLock);
    return std::find(s_DialogPids.begin(), s_DialogPids.end(), pid) != s_DialogPids.end();
}

bool Platform_RunDialogProgram(const std::vector<std::string>& args, std::string& output, size_t limit)
{
    if (args.empty()) return false;
    return RunAndRead(args, output, limit);
}

bool Platform_OpenFileDialog(void* owner, const char* filter, char* buffer, size_t size)
{
    (void)owner;
    if (!buffer || size == 0) return false;
    buffer[0] = 0;
    // Nobody could answer the dialog: it reports cancel instead of waiting.
    if (g_Headless || !HasDisplay()) return false;

    std::vector<std::string> args = {"zenity", "--file-selection", "--title=Open"};
    if (filter) {
        for (const char* p = filter; *p;) {
            const char* description = p;
            const char* patterns = p + std::strlen(p) + 1;
            if (!*patterns) break;
            args.push_back(std::string("--file-filter=") + description + " | " + PatternsFor(patterns));
            p = patterns + std::strlen(patterns) + 1;
        }
    }

    std::string output;
    if (!RunAndRead(args, output, 65536)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty() || output.size() >= size) return false;

    // The chosen file must exist.
    struct stat st;
    if (stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::memcpy(buffer, output.c_str(), output.size() + 1);
    return true;
}

char* Platform_ChooseGameFile()
{
    static const char filter[] = "All Files (*.*)\0*.*\0";
    char buffer[2048];
    if (!Platform_OpenFileDialog(nullptr, filter, buffer, sizeof buffer)) return nullptr;
    return MemStrDup(buffer);
}
