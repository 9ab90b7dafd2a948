// The main window under a window manager on a virtual X server, through the
// runner: the pause event comes when the player switches to another
// program, not when the focus goes to the game's own
// message box or dialog; a drag of the window's border resizes the back
// buffer once, when the drag ends; the debug overlay's frame rate stays a
// measured figure on the frame that changes the room.
#include "OnScreen.h"

#include <X11/Xatom.h>

#include <regex>

namespace {

using namespace onscreen;

// The mapped window named `title` (in any encoding) under `parent`, other
// than `except`, or 0.
Window FindNamedExcept(Display* d, Window parent, const char* title, Window except, int depth)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XTextProperty name{};
        XWindowAttributes a;
        if (children[i] != except && XGetWMName(d, children[i], &name) && name.value) {
            if (std::string((const char*)name.value, name.nitems) == title &&
                XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            XFree(name.value);
        }
        if (!found && depth > 0) found = FindNamedExcept(d, children[i], title, except, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

// The mapped top-level client window of this class (a dialog program's), or 0.
Window FindOfClass(Display* d, Window parent, const char* className, int depth)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        XWindowAttributes a;
        if (XGetClassHint(d, children[i], &hint)) {
            if (hint.res_class && std::strcmp(hint.res_class, className) == 0 &&
                XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 1)
                found = children[i];
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (!found && depth > 0) found = FindOfClass(d, children[i], className, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

// Asks the window manager to activate the window, as a click on it would.
bool Activate(const VirtualScreen& screen, Window w)
{
    return std::system(("DISPLAY=" + screen.name() + " xdotool windowactivate --sync " + std::to_string(w) +
                        " > /dev/null 2>&1").c_str()) == 0;
}

// A key pressed and let go in whatever window has the focus; held for a few
// frames so that the game's step sees the press.
void TapKey(Display* d, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool Viewable(Display* d, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// A game that reports its focus (from the first time it has it), every
// frame of os_is_paused, and a "tick" on T; M shows its message box, D opens
// its text-entry dialog.
void FocusGame(e2e::GameBuilder& b)
{
    b.game.general->width = 240;
    b.game.general->height = 160;
    const int a = b.Object("obj_fwl_focus");
    b.On(a, EVENT_CREATE, 0, "had = -1; answered = -1;");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        f = window_has_focus();
        if (f != had) { if (had != -1 || f == 1) show_debug_message("focus " + string(f)); had = f; }
        if (os_is_paused()) show_debug_message("paused");
        if (keyboard_check_pressed(ord("M"))) { show_message("A box of the game"); show_debug_message("box closed"); }
        if (keyboard_check_pressed(ord("D"))) get_string_async("Your name?", "");
        if (keyboard_check_pressed(ord("T"))) show_debug_message("tick " + string(answered));
        if (keyboard_check_pressed(vk_escape)) game_end();
    )");
    b.On(a, EVENT_OTHER, ev_dialog, "answered = ds_map_find_value(async_load, \"status\");");
    const int room = b.Room("room_fwl_focus", std::nullopt);
    b.game.rooms[(size_t)room].width = 240;
    b.game.rooms[(size_t)room].height = 160;
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
}

// The lines the game printed before its nth "tick" line and after the one
// before it.
std::string Segment(const std::string& output, int n)
{
    std::string segment, line;
    int seen = 0;
    for (char c : output) {
        line += c;
        if (c != '\n') continue;
        if (line.rfind("tick", 0) == 0) {
            if (++seen == n) return segment;
            segment.clear();
        } else {
            segment += line;
        }
        line.clear();
    }
    return segment;
}

} // namespace

// The focus goes, in turn, to the game's message box, to its text-entry
// dialog and to a window of another program; the game gets it back after
// each. Only the last gives the pause event, for one frame;
// window_has_focus follows every change.
TEST(WindowOnScreen, OnlyASwitchToAnotherProgramGivesThePauseEvent)
{
    ASSERT_EQ(std::system("command -v xdotool > /dev/null 2>&1"), 0) << "xdotool is missing (scripts/install-deps)";
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    WindowManager wm(screen);
    ASSERT_TRUE(wm.Running()) << "no window manager (openbox, from scripts/install-deps)";

    e2e::GameBuilder b;
    FocusGame(b);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Focus", &run));
    ASSERT_TRUE(Activate(screen, run.window));
    ASSERT_TRUE(PollUntil([&] { return run.Output().find("focus 1\n") != std::string::npos; })) << run.Output();

    int ticks = 0;
    // Back to the game, a moment for a late pause event to be printed, then
    // a tick that closes the case's lines.
    auto closeCase = [&] {
        ASSERT_TRUE(Activate(screen, run.window));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        TapKey(d, XK_t);
        ++ticks;
        ASSERT_TRUE(PollUntil([&] { return Count(run.Output(), "tick") == ticks || run.process->Exited(); }))
            << run.Output() << run.Log();
    };

    // The game's own message box: it takes the focus while it is open.
    TapKey(d, XK_m);
    Window box = 0;
    ASSERT_TRUE(PollUntil([&] { return (box = FindNamedExcept(d, DefaultRootWindow(d), "Focus", run.window, 2)) != 0; }))
        << "the message box never showed\n" << run.Log();
    ASSERT_TRUE(Activate(screen, box));
    TapKey(d, XK_Return);
    ASSERT_TRUE(PollUntil([&] { return run.Output().find("box closed\n") != std::string::npos; })) << run.Output();
    closeCase();

    // The game's own dialog program, beside the game. The box's case may
    // have printed a "focus 0" of its own: the box held the keyboard focus,
    // and under load the window manager can hand it back to the game a few
    // frames after the box closed.
    const int zerosBefore = Count(run.Output(), "focus 0");
    TapKey(d, XK_d);
    Window dialog = 0;
    ASSERT_TRUE(PollUntil([&] { return (dialog = FindOfClass(d, DefaultRootWindow(d), "Zenity", 2)) != 0; }))
        << "the dialog never showed\n" << run.Log();
    ASSERT_TRUE(Activate(screen, dialog));
    ASSERT_TRUE(PollUntil([&] { return Count(run.Output(), "focus 0") == zerosBefore + 1; })) << run.Output();
    // A key sent before the dialog is ready for it is lost: Return is sent
    // again until the dialog closes.
    ASSERT_TRUE(PollUntil([&] {
        if (!Viewable(d, dialog)) return true;
        TapKey(d, XK_Return);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            if (!Viewable(d, dialog)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }));
    closeCase();

    // A window of another program (this test's), as a toolkit makes one.
    Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 300, 200, 100, 0, 0, 0xFFFFFF);
    XStoreName(d, other, "Another program");
    const long pid = (long)getpid();
    XChangeProperty(d, other, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char*)&pid, 1);
    XMapWindow(d, other);
    XFlush(d);
    ASSERT_TRUE(PollUntil([&] { return Viewable(d, other); }));
    ASSERT_TRUE(Activate(screen, other));
    ASSERT_TRUE(PollUntil([&] { return Count(run.Output(), "paused") == 1; })) << run.Output();
    closeCase();

    TapKey(d, XK_Escape);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << run.Log();
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();

    const std::string output = run.Output();
    struct Case {
        const char* name;
        int pauses;       // frames with os_is_paused
        bool focusLeft;   // window_has_focus went to 0 and back (checked only where true)
    } cases[] = {
        {"the game's message box", 0, false},
        {"the game's dialog", 0, true},
        {"another program", 1, true},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string lines = Segment(output, i + 1);
        EXPECT_EQ(Count(lines, "paused\n"), cases[i].pauses) << output;
        if (cases[i].focusLeft) {
            const size_t left = lines.find("focus 0\n");
            ASSERT_NE(left, std::string::npos) << output;
            EXPECT_EQ(lines.substr(left), cases[i].pauses ? "focus 0\npaused\nfocus 1\n" : "focus 0\nfocus 1\n")
                << output;
        }
    }
    EXPECT_NE(output.find("tick -1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("tick 1\n"), std::string::npos) << output;
    const std::string debugLog = runner_e2e::Slurp(run.folder.dir + "/debug.log");
    EXPECT_EQ(Count(debugLog, "Pause event has been registered for this frame\n"), 1) << debugLog;
}

// The player drags the border of a sizeable window in several steps, with
// frames between them: the back buffer keeps its size through the drag and
// takes the final size once, after the button is let go.
TEST(WindowOnScreen, ADragOfTheBorderResetsOnceAtItsEnd)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    WindowManager wm(screen);
    ASSERT_TRUE(wm.Running()) << "no window manager (openbox, from scripts/install-deps)";

    e2e::GameBuilder b;
    b.game.general->width = 320;
    b.game.general->height = 240;
    b.game.general->infoFlags |= 0x40; // sizeable
    const int a = b.Object("obj_fwl_drag");
    b.On(a, EVENT_CREATE, 0, "lw = -1; lh = -1;");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        if (browser_width != lw || browser_height != lh) {
            lw = browser_width; lh = browser_height;
            show_debug_message("back buffer " + string(lw) + "x" + string(lh));
        }
        if (keyboard_check_pressed(vk_escape)) game_end();
    )");
    const int room = b.Room("room_fwl_drag", std::nullopt);
    b.game.rooms[(size_t)room].width = 320;
    b.game.rooms[(size_t)room].height = 240;
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Drag", &run));
    ASSERT_TRUE(PollUntil([&] { return run.Output().find("back buffer 320x240\n") != std::string::npos; }))
        << run.Output();
    ASSERT_TRUE(Activate(screen, run.window));

    auto size = [&](int* w, int* h) {
        XWindowAttributes at;
        if (!XGetWindowAttributes(d, run.window, &at)) return false;
        *w = at.width, *h = at.height;
        return true;
    };
    // Alt and the right button inside the window near its bottom-right
    // corner: the window manager's drag of that corner.
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, run.window, DefaultRootWindow(d), 300, 220, &rx, &ry, &child);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XTestFakeKeyEvent(d, alt, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XFlush(d);
    // A first small move starts the drag; each size is then the press
    // point's distance to the pointer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeMotionEvent(d, DefaultScreen(d), rx + 10, ry + 10, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int w = 320, h = 240;
    for (int step = 1; step <= 4; ++step) {
        XTestFakeMotionEvent(d, DefaultScreen(d), rx + 30 * step, ry + 20 * step, CurrentTime);
        XFlush(d);
        const int wantW = 320 + 30 * step, wantH = 240 + 20 * step;
        EXPECT_TRUE(PollUntil([&] { return size(&w, &h) && w == wantW && h == wantH; }))
            << "the drag did not size the window: " << w << "x" << h << "\n" << run.Log();
        // Many frames between two sizes of the drag.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    EXPECT_EQ(Count(run.Output(), "back buffer"), 1) << "the back buffer changed during the drag\n" << run.Output();
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XTestFakeKeyEvent(d, alt, False, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(PollUntil([&] { return run.Output().find("back buffer 440x320\n") != std::string::npos; }))
        << run.Output() << run.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(size(&w, &h) && w == 440 && h == 320) << w << "x" << h;

    XSetInputFocus(d, run.window, RevertToParent, CurrentTime);
    TapKey(d, XK_Escape);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << run.Log();
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "back buffer 320x240\nback buffer 440x320\n") << run.Log();
}

// A room change ends the step early: the frame's figure of the debug
// overlay (fps_real) is still measured from that frame's time, not the
// figure of a frame that took no time.
TEST(WindowOnScreen, TheOverlayFrameRateOfARoomChangeFrameIsMeasured)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    e2e::GameBuilder b;
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int first = b.Object("obj_fwl_leaver");
    b.On(first, EVENT_CREATE, 0, "show_debug_overlay(true);");
    b.On(first, EVENT_STEP, ev_step_begin, "if (keyboard_check_pressed(vk_space)) room_goto_next();");
    const int second = b.Object("obj_fwl_arriver");
    b.On(second, EVENT_CREATE, 0, R"(
        if (fps_real > 0 && fps_real < 1000000) show_debug_message("measured");
        else show_debug_message("not measured: " + string(fps_real));
        game_end();
    )");
    for (const char* name : {"room_fwl_first", "room_fwl_second"}) {
        const int room = b.Room(name, std::nullopt);
        b.game.rooms[(size_t)room].width = 160;
        b.game.rooms[(size_t)room].height = 120;
        b.game.rooms[(size_t)room].speed = 60;
        b.Place(room, room == 0 ? first : second);
    }
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Overlay", &run));
    Display* d = screen.display();
    XSetInputFocus(d, run.window, RevertToParent, CurrentTime);
    TapKey(d, XK_space);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << run.Log();
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "measured\n") << run.Log();
}
