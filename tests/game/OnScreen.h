// Tests that run a game on a virtual X server: the server, the game's
// process, finding its windows, reading their pixels and pressing in them.
// Before the X headers: their macros (None, Status) clash with its names.
#pragma once

#include "e2e/GameBuilder.h"
#include "runner/RunnerProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "common/HangLimit.h"
#include "common/TestPaths.h"
#include "common/XServer.h"

namespace onscreen {

// Every wait polls its condition until the hang limit; none relies on a fixed
// delay being long enough.
inline constexpr auto kBound = fwtest::kHangLimit;

inline bool PollUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// A server or game started by the test ends with it, even when the test
// process itself is ended before it could stop them.
inline void DieWithTheTest()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Windows come and go while the test looks at them (a program may make and
// drop helper windows): a request about a window that has just gone fails,
// and the test only skips that window instead of being ended by Xlib's
// default handler.
inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A virtual X server on a display number it picks itself, up while the
// object lives, and the test's own connection to it.
class VirtualScreen {
public:
    VirtualScreen()
    {
        if (m_Server.name().empty()) return;
        m_Display = XOpenDisplay(m_Server.name().c_str());
        XSetErrorHandler(IgnoreXErrors);
    }
    ~VirtualScreen()
    {
        // The connection closes before the server ends (with m_Server).
        if (m_Display) XCloseDisplay(m_Display);
    }
    Display* display() const { return m_Display; }
    const std::string& name() const { return m_Server.name(); }

private:
    xserver::XServerProcess m_Server;
    Display* m_Display = nullptr;
};

// A game started on a display as a player starts it (the carried game, or
// the runner with a data file); killed when the object goes while it still
// runs.
class GameProcess {
public:
    GameProcess(const std::string& display, const std::string& folder, const std::string& binary = fwtest::GameExe(),
                std::vector<std::string> args = {})
    {
        m_Pid = fork();
        if (m_Pid == 0) {
            DieWithTheTest();
            if (chdir(folder.c_str()) != 0) _exit(127);
            int devNull = open("/dev/null", O_RDWR);
            int out = open((folder + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(devNull, 0);
            dup2(out, 1);
            dup2(out, 2);
            // The termination signals are handled as when a player starts
            // the game: a test started in the background of a script would
            // pass on an ignored SIGINT.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            setenv("ALSOFT_DRIVERS", "null", 1);
            // Sanitizer builds check the game for leaks at its exit; a leak
            // ends it with a failure code, which the tests look at. As for
            // the runner processes of the other tests (runner/RunnerProcess.h),
            // the check leaves the loaded drivers' dynamic thread-local blocks
            // alone: with the GL driver's threads alive at exit its record of
            // them went stale now and then and the check itself crashed.
            setenv("ASAN_OPTIONS", "detect_leaks=1:intercept_tls_get_addr=0", 1);
            args.insert(args.begin(), {binary, "-debugoutput", folder + "/debug.log"});
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }
    ~GameProcess()
    {
        if (m_Pid > 0 && !m_Exited) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    // True once the process has ended; its status is then kept.
    bool Exited()
    {
        if (!m_Exited && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid) m_Exited = true;
        return m_Exited;
    }
    int ExitCode() const { return WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1; }
    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
    bool m_Exited = false;
    int m_Status = 0;
};

// The mapped window with this title under `parent`, or 0. A window manager
// puts each top-level window into a frame of its own, so the search goes
// down the tree.
inline Window FindMappedWindowUnder(Display* d, Window parent, const char* title, int depth)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
        if (name) XFree(name);
        if (!found && depth > 0) found = FindMappedWindowUnder(d, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

inline Window FindMappedWindow(Display* d, const char* title)
{
    return FindMappedWindowUnder(d, DefaultRootWindow(d), title, 2);
}

// A window manager (openbox) on the virtual screen, managing while the
// object lives.
class WindowManager {
public:
    explicit WindowManager(const VirtualScreen& screen)
    {
        m_Pid = fork();
        if (m_Pid == 0) {
            DieWithTheTest();
            int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            setenv("DISPLAY", screen.name().c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        // It manages once it has announced itself on the root window.
        Display* d = screen.display();
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        m_Running = PollUntil([&] {
            Atom type;
            int format;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                                  &format, &n, &after, &data) == Success &&
                               n == 1;
            if (data) XFree(data);
            return found;
        });
    }
    ~WindowManager()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Running() const { return m_Running; }

private:
    pid_t m_Pid = -1;
    bool m_Running = false;
};

// The window's pixels as 0xRRGGBB words.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

inline Shot TakeShot(Display* d, Window w, int width, int height)
{
    Shot s;
    XImage* image = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = width;
    s.height = height;
    s.rgb.resize((size_t)width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            auto channel = [p](unsigned long mask) {
                int shift = 0;
                while (mask && !(mask & 1)) mask >>= 1, ++shift;
                return (uint32_t)((p >> shift) & 0xFF);
            };
            s.rgb[(size_t)y * width + x] =
                channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
        }
    XDestroyImage(image);
    return s;
}

// Presses (and leaves pressed) the left button at a window position.
inline void PressAt(Display* d, Window w, int x, int y)
{
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
}

inline void Release(Display* d)
{
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

// Starts the runner on a source-text game under the display, with files
// beside the game; returns once its window is mapped and its first room has
// started (fails the test if either never happens). An object added to the
// first room prints kReady when it is created.
inline constexpr const char* kReady = "ready\n";

struct SourceGameRun {
    runner_e2e::Folder folder;
    std::unique_ptr<GameProcess> process;
    Window window = 0;
    std::string Log() const
    {
        return runner_e2e::Slurp(folder.dir + "/debug.log") + runner_e2e::Slurp(folder.dir + "/stdout.txt");
    }
    std::string Output() const { return runner_e2e::Slurp(folder.dir + "/output.log"); }
};

inline bool StartSourceGame(VirtualScreen& screen, e2e::GameBuilder& b, const char* title, SourceGameRun* run,
                     const std::vector<std::pair<std::string, std::string>>& files = {})
{
    b.game.general->displayName = std::string(title);
    const int ready = b.Object("obj_fwl_ready");
    b.On(ready, EVENT_CREATE, 0, "show_debug_message(\"ready\");");
    b.Place((int32_t)b.game.general->roomOrder.at(0), ready);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(b.game, &bytes, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    const std::string game = run->folder.Put("game.win", bytes);
    for (const auto& [name, text] : files) run->folder.Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    run->process = std::make_unique<GameProcess>(screen.name(), run->folder.dir, fwtest::RunnerExe(),
                                                 std::vector<std::string>{"-game", game, "-output",
                                                                          run->folder.dir + "/output.log"});
    Display* d = screen.display();
    PollUntil([&] { return (run->window = FindMappedWindow(d, title)) != 0 || run->process->Exited(); });
    if (!run->window) ADD_FAILURE() << "the game's window was never mapped\n" << run->Log();
    // The window is mapped while the game still loads; entering the first
    // room forgets the input so far, so a click counts only once the room's
    // instances exist.
    if (run->window && !PollUntil([&] { return run->Output().rfind(kReady, 0) == 0 || run->process->Exited(); }))
        ADD_FAILURE() << "the game never entered its room\n" << run->Log();
    return run->window != 0 && run->Output().rfind(kReady, 0) == 0;
}

} // namespace onscreen
