#include "platform/FileDialog.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// Runs the program with the arguments and collects what it writes to its
// standard output (at most limit bytes). False when it could not be started
// or did not exit with status 0.
bool RunAndRead(const std::vector<std::string>& args, std::string& output, size_t limit)
{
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

    char chunk[1024];
    for (;;) {
        ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t room = limit > output.size() ? limit - output.size() : 0;
        output.append(chunk, std::min(static_cast<size_t>(n), room));
    }
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool Platform_HasDisplay() { return HasDisplay(); }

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
