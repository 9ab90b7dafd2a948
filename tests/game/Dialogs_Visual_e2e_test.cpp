// The player's dialogs on a virtual X server, through the runner: an
// asynchronous text entry and login open beside the game (its frames go on)
// and the typed answer arrives through the dialog event; a game that cannot
// be loaded says why in a message box; a run that names no game asks for a
// file; a script error shows the "Code Error" form; SIGTERM and SIGINT end
// an open dialog with the game. Keys are typed with xdotool (XTEST) into the
// focused dialog.
#include "OnScreen.h"

#include <dirent.h>
#include <regex>
#include <sstream>

#include "script/VM_Error.h"

namespace {

using namespace onscreen;


// The mapped top-level window of this class (a dialog program's), or 0. A
// window manager puts it into a frame, so the search goes down the tree.
Window FindMappedWindowOfClass(Display* d, const char* className, Window under = 0, int depth = 2)
{
    Window root = under ? under : DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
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
        if (!found && depth > 0) found = FindMappedWindowOfClass(d, className, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

// The mapped top-level window whose name is `title` in any encoding (the
// window library's message boxes name theirs in UTF-8, which XFetchName
// does not read), or 0. A window manager puts it into a frame, so the
// search goes down the tree.
Window FindMappedWindowNamed(Display* d, const char* title, Window under = 0, int depth = 2)
{
    Window root = under ? under : DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XTextProperty name{};
        XWindowAttributes a;
        if (XGetWMName(d, children[i], &name) && name.value) {
            if (std::string((const char*)name.value, name.nitems) == title && XGetWindowAttributes(d, children[i], &a) &&
                a.map_state == IsViewable)
                found = children[i];
            XFree(name.value);
        }
        if (!found && depth > 0) found = FindMappedWindowNamed(d, title, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

// Any mapped top-level window other than `except`, or 0.
Window FindAnyMappedWindow(Display* d, Window except = 0)
{
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (children[i] != except && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            a.width > 1)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Focuses the window and types through xdotool: "type:TEXT" or "key:NAME".
// One xdotool run per action: "type" takes every argument after it as text.
bool Type(const VirtualScreen& screen, Window w, const std::vector<std::string>& actions)
{
    const std::string xdotool = "DISPLAY=" + screen.name() + " xdotool ";
    if (std::system((xdotool + "windowfocus --sync " + std::to_string(w)).c_str()) != 0) return false;
    for (const std::string& a : actions) {
        const std::string what = a.substr(0, a.find(':'));
        const std::string arg = a.substr(a.find(':') + 1);
        const std::string command = xdotool + (what == "type" ? "type --delay 40 '" + arg + "'" : "key " + arg);
        if (std::system(command.c_str()) != 0) return false;
    }
    return true;
}

// The highest frame count the game printed ("frames N" lines).
int LastFrames(const std::string& output)
{
    static const std::regex line("frames ([0-9]+)\n");
    int last = -1;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        last = std::stoi((*it)[1]);
    return last;
}

// A game whose object opens `opening` in its first step and counts its
// frames; the dialog event prints `answer` (a script expression) and ends it.
void DialogGame(e2e::GameBuilder& b, const std::string& opening, const std::string& answer)
{
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int a = b.Object("obj_fwl_asker");
    b.On(a, EVENT_CREATE, 0, "frames = 0; req = -1;");
    b.On(a, EVENT_STEP, ev_step_normal,
         "frames += 1; if (frames == 1) req = " + opening + ";\n"
         "if (frames mod 10 == 0) show_debug_message(\"frames \" + string(frames));");
    b.On(a, EVENT_OTHER, ev_dialog,
         "show_debug_message(\"answer \" + " + answer + " + \" id \" + string(ds_map_find_value(async_load, \"id\") == req));"
         "game_end();");
    const int room = b.Room("room_fwl_dialog", std::nullopt);
    b.game.rooms[(size_t)room].width = 160;
    b.game.rooms[(size_t)room].height = 120;
    b.game.rooms[(size_t)room].speed = 30;
    b.Place(room, a);
}

bool HaveXdotool() { return std::system("command -v xdotool > /dev/null 2>&1") == 0; }

} // namespace

// The entry and the login open beside the game: while the player has not
// answered, the game's frames go on; the typed answer comes back through
// the dialog event. The typed password reaches the game and no log.
TEST(DialogsOnScreen, AsynchronousDialogsRunBesideTheGameAndAnswerWhatIsTyped)
{
    ASSERT_TRUE(HaveXdotool()) << "xdotool is missing (scripts/install-deps)";
    struct Case {
        const char* name;
        const char* opening;
        const char* answer;
        std::vector<std::string> typing;
        const char* expected;
        const char* secret;  // must be in no log
    } cases[] = {
        {"text entry", "get_string_async(\"Your name?\", \"\")",
         "string(ds_map_find_value(async_load, \"result\")) + \" status \" + "
         "string(ds_map_find_value(async_load, \"status\"))",
         {"type:Ada Lovelace", "key:Return"}, "answer Ada Lovelace status 1 id 1\n", nullptr},
        {"login", "get_login_async(\"\", \"\")",
         "string(ds_map_find_value(async_load, \"username\")) + \" \" + "
         "string(ds_map_find_value(async_load, \"password\") == \"s3cret!x\") + \" status \" + "
         "string(ds_map_find_value(async_load, \"status\"))",
         {"type:ada", "key:Tab", "type:s3cret!x", "key:Return"}, "answer ada 1 status 4 id 1\n", "s3cret!x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen;
        ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
        Display* d = screen.display();
        e2e::GameBuilder b;
        DialogGame(b, c.opening, c.answer);
        SourceGameRun run;
        ASSERT_TRUE(StartSourceGame(screen, b, "Dialogs", &run));

        Window dialog = 0;
        ASSERT_TRUE(PollUntil([&] {
            return (dialog = FindMappedWindowOfClass(d, "Zenity")) != 0 || run.process->Exited();
        }) && dialog) << "no dialog appeared\n" << run.Log() << run.Output();
        // Keys reach the dialog once it is drawn (more than one colour).
        EXPECT_TRUE(PollUntil([&] {
            XWindowAttributes wa;
            if (!XGetWindowAttributes(d, dialog, &wa)) return false;
            Shot shot = TakeShot(d, dialog, wa.width, wa.height);
            for (uint32_t p : shot.rgb)
                if (p != shot.rgb[0]) return true;
            return false;
        })) << "the dialog was never drawn";
        // The dialog is open and the frames go on.
        const int atOpen = LastFrames(run.Output());
        EXPECT_TRUE(PollUntil([&] { return LastFrames(run.Output()) >= atOpen + 30 || run.process->Exited(); }))
            << run.Output();
        EXPECT_GE(LastFrames(run.Output()), atOpen + 30) << run.Output();
        EXPECT_NE(FindMappedWindowOfClass(d, "Zenity"), 0u) << "the dialog closed by itself";
        EXPECT_EQ(run.Output().find("answer"), std::string::npos) << run.Output();

        ASSERT_TRUE(Type(screen, dialog, c.typing));
        ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the answer never ended the game\n"
                                                                      << run.Log() << run.Output();
        EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
        const std::string output = run.Output();
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        if (c.secret) {
            EXPECT_EQ(run.Log().find(c.secret), std::string::npos) << run.Log();
            EXPECT_EQ(output.find(c.secret), std::string::npos) << output;
        }
    }
}

// Each asynchronous form belongs to the game's window: under a window
// manager its WM_TRANSIENT_FOR names the game's window, so it is kept over
// the game (and goes with it) instead of standing as a window of its own.
TEST(DialogsOnScreen, AsynchronousFormsAreTransientForTheGameWindow)
{
    ASSERT_TRUE(HaveXdotool()) << "xdotool is missing (scripts/install-deps)";
    const struct {
        const char* name;
        const char* opening;
    } cases[] = {
        {"message", "show_message_async(\"Saved.\")"},
        {"question", "show_question_async(\"Again?\")"},
        {"text entry", "get_string_async(\"Your name?\", \"\")"},
        {"login", "get_login_async(\"\", \"\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen;
        ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
        Display* d = screen.display();
        WindowManager wm(screen);
        ASSERT_TRUE(wm.Running()) << "no window manager (openbox, from scripts/install-deps)";
        e2e::GameBuilder b;
        DialogGame(b, c.opening, "\"closed\"");
        SourceGameRun run;
        ASSERT_TRUE(StartSourceGame(screen, b, "Owned dialogs", &run));

        Window dialog = 0;
        ASSERT_TRUE(PollUntil([&] {
            return (dialog = FindMappedWindowOfClass(d, "Zenity")) != 0 || run.process->Exited();
        }) && dialog) << "no dialog appeared\n" << run.Log() << run.Output();
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(d, dialog, &owner)) << "the form names no window it belongs to";
        EXPECT_EQ(owner, run.window) << "the form belongs to another window than the game's";

        // Closed, the form still answers the game.
        ASSERT_TRUE(Type(screen, dialog, {"key:Escape"}));
        ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "closing the form never ended the game\n"
                                                                      << run.Log() << run.Output();
        EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
        EXPECT_NE(run.Output().find("answer closed id 1\n"), std::string::npos) << run.Output();
    }
}

// A game that cannot be loaded: with a display, the reason shows in a
// message box (before any window of the game exists); OK ends the process
// with exit code 1.
TEST(DialogsOnScreen, AMissingGameShowsItsMessageInABox)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    runner_e2e::Folder folder;
    const std::string missing = folder.dir + "/missing.win";
    GameProcess game(screen.name(), folder.dir, fwtest::RunnerExe(), {"-game", missing});
    auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log") + runner_e2e::Slurp(folder.dir + "/stdout.txt"); };

    Window box = 0;
    ASSERT_TRUE(PollUntil([&] { return (box = FindAnyMappedWindow(d)) != 0 || game.Exited(); }) && box)
        << "no message box appeared\n" << log();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, box, &a));
    // The box shows the text: dark glyph pixels on its light face.
    Shot shot;
    int dark = 0;
    EXPECT_TRUE(PollUntil([&] {
        shot = TakeShot(d, box, a.width, a.height);
        dark = 0;
        for (uint32_t p : shot.rgb) dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        return dark > 200;
    })) << "dark pixels: " << dark;
    // A longer message makes a wider box than the few words of a short one.
    EXPECT_GT(a.width, 300);
    EXPECT_FALSE(game.Exited()) << "the process did not wait for the box";

    ASSERT_TRUE(HaveXdotool()) << "xdotool is missing (scripts/install-deps)";
    ASSERT_TRUE(Type(screen, box, {"key:Return"}));
    ASSERT_TRUE(PollUntil([&] { return game.Exited(); })) << "OK did not end the process\n" << log();
    EXPECT_EQ(game.ExitCode(), 1);
    EXPECT_NE(log().find("Unable to find game!!: " + missing + "\n"), std::string::npos) << log();
}

// No game named and no data.win beside the runner: the player is asked for
// a game file, and the chosen one is played.
TEST(DialogsOnScreen, ARunThatNamesNoGameAsksForOne)
{
    ASSERT_TRUE(HaveXdotool()) << "xdotool is missing (scripts/install-deps)";
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    runner_e2e::Folder folder;
    e2e::GameBuilder b;
    const int a = b.Object("obj_fwl_chosen");
    b.On(a, EVENT_CREATE, 0, "show_debug_message(\"chosen game runs\"); game_end();");
    b.Place(b.Room("room_fwl_chosen", std::nullopt), a);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    const std::string game = folder.Put("chosen.win", bytes);

    GameProcess runner(screen.name(), folder.dir, fwtest::RunnerExe(), {"-output", folder.dir + "/output.log"});
    auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log") + runner_e2e::Slurp(folder.dir + "/stdout.txt"); };
    Window chooser = 0;
    ASSERT_TRUE(PollUntil([&] { return (chooser = FindMappedWindowOfClass(d, "Zenity")) != 0 || runner.Exited(); }) &&
                chooser)
        << "no file chooser appeared\n" << log();
    // Ctrl+L opens the chooser's location field; the path goes in there.
    // Keys sent before the chooser is ready for them are lost: they are sent
    // again until the chooser closes.
    ASSERT_TRUE(PollUntil([&] {
        if (!FindMappedWindowOfClass(d, "Zenity") || runner.Exited()) return true;
        if (!Type(screen, chooser, {"key:ctrl+l", "key:ctrl+a", "type:" + game, "key:Return"})) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            if (!FindMappedWindowOfClass(d, "Zenity")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    })) << "the chooser never took the path\n" << log();
    ASSERT_TRUE(PollUntil([&] { return runner.Exited(); })) << "the chosen game never ran\n" << log();
    EXPECT_EQ(runner.ExitCode(), 0) << log();
    EXPECT_EQ(runner_e2e::Slurp(folder.dir + "/output.log"), "chosen game runs\n") << log();
}

// The centres of the buttons of a message box, left to right: the lowest
// row that crosses `count` runs of button face (long runs of a colour other
// than the box's background).
std::vector<std::pair<int, int>> ButtonCentres(const Shot& s, size_t count)
{
    const uint32_t background = s.At(1, 1);
    for (int y = s.height - 2; y > s.height / 2; --y) {
        std::vector<std::pair<int, int>> runs;
        int start = -1;
        for (int x = 0; x <= s.width; ++x) {
            const bool face = x < s.width && s.At(x, y) != background;
            if (face && start < 0) start = x;
            if (!face && start >= 0) {
                if (x - start > 40) runs.push_back({(start + x) / 2, y});
                start = -1;
            }
        }
        if (runs.size() == count) return runs;
    }
    return {};
}

int BrightPixels(const Shot& s)
{
    int n = 0;
    for (uint32_t p : s.rgb) n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    return n;
}

// A script error shows the "Code Error" form with Abort, Ignore, Copy and
// Clear; the game waits for it. Clear leaves the text empty and the form
// open; Abort ends the game with a failure code.
TEST(DialogsOnScreen, AScriptErrorShowsTheCodeErrorForm)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    e2e::GameBuilder b;
    const int a = b.Object("obj_fwl_error");
    b.On(a, EVENT_STEP, ev_step_normal, "show_error(\"boom\", false);");
    b.Place(b.Room("room_fwl_error", std::nullopt), a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Errors", &run));

    // The form, with its report and its four buttons.
    Window form = 0;
    Shot shot;
    std::vector<std::pair<int, int>> buttons;
    auto look = [&](size_t count) {
        return PollUntil([&] {
            if (run.process->Exited()) return true;
            form = FindMappedWindowNamed(d, "Code Error");
            XWindowAttributes wa;
            if (!form || !XGetWindowAttributes(d, form, &wa)) return false;
            shot = TakeShot(d, form, wa.width, wa.height);
            buttons = shot.width ? ButtonCentres(shot, count) : std::vector<std::pair<int, int>>{};
            return buttons.size() == count;
        }) && !run.process->Exited();
    };
    ASSERT_TRUE(look(4)) << "no Code Error form with four buttons appeared\n" << run.Output();
    const int reportPixels = BrightPixels(shot);
    EXPECT_GT(reportPixels, 2000) << "the report's text is not on the form";

    // Clear: the form stays, without its text.
    const auto clear = buttons[3];
    PressAt(d, form, clear.first, clear.second);
    Release(d);
    EXPECT_TRUE(PollUntil([&] {
        return look(4) && BrightPixels(shot) < reportPixels / 4;
    })) << "Clear did not empty the form\n" << run.Output();
    ASSERT_FALSE(run.process->Exited()) << run.Output();

    // Abort: the game ends with a failure code.
    ASSERT_TRUE(look(4));
    PressAt(d, form, buttons[0].first, buttons[0].second);
    Release(d);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "Abort did not end the game\n" << run.Output();
    EXPECT_NE(run.process->ExitCode(), 0);
}

namespace {

// How the player leaves the error form without pressing a button.
enum class Leave { Escape, AltF4, CloseBox };

struct LeaveCase {
    const char* name;
    bool fatal;   // the error cannot be ignored (the form offers no Ignore)
    Leave leave;
};

// Asks the window manager to close the window, as its close box does
// (_NET_CLOSE_WINDOW; the manager then sends the window WM_DELETE_WINDOW).
void CloseThroughTheWindowManager(Display* d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // asked for by the player's tools
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

class ErrorFormLeft : public ::testing::TestWithParam<LeaveCase> {};

} // namespace

// The script-error form can be left without a button, under a window manager:
// Escape, Alt+F4 (the manager's close key) and its close box answer Ignore
// when Ignore is offered (the game goes on) and Abort otherwise (the game
// ends with the failure code of a fatal error).
TEST_P(ErrorFormLeft, AnswersIgnoreWhereOfferedElseAbort)
{
    const LeaveCase& c = GetParam();
    ASSERT_TRUE(HaveXdotool()) << "xdotool is missing (scripts/install-deps)";
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    WindowManager wm(screen);
    ASSERT_TRUE(wm.Running()) << "no window manager (openbox, from scripts/install-deps)";
    e2e::GameBuilder b;
    const int a = b.Object("obj_fwl_error");
    b.On(a, EVENT_CREATE, 0, "t = 0;");
    b.On(a, EVENT_STEP, ev_step_normal,
         std::string("t += 1;\n"
                     "if (t == 2) { show_error(\"boom\", ") + (c.fatal ? "true" : "false") + ");"
                     " show_debug_message(\"after the error\"); }\n"
                     "if (t == 4) { show_debug_message(\"went on\"); game_end(); }");
    b.Place(b.Room("room_fwl_error", std::nullopt), a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Errors", &run));

    // The form, once it shows its buttons (Abort, Ignore when offered, Copy
    // and Clear).
    const size_t buttons = c.fatal ? 3 : 4;
    Window form = 0;
    ASSERT_TRUE(PollUntil([&] {
        if (run.process->Exited()) return true;
        form = FindMappedWindowNamed(d, "Code Error");
        XWindowAttributes wa;
        if (!form || !XGetWindowAttributes(d, form, &wa)) return false;
        const Shot shot = TakeShot(d, form, wa.width, wa.height);
        return shot.width > 0 && ButtonCentres(shot, buttons).size() == buttons;
    }) && !run.process->Exited() && form) << "no Code Error form appeared\n" << run.Log() << run.Output();

    switch (c.leave) {
    case Leave::Escape:
        ASSERT_TRUE(Type(screen, form, {"key:Escape"}));
        break;
    case Leave::AltF4:
        ASSERT_EQ(std::system(("DISPLAY=" + screen.name() + " xdotool windowactivate --sync " + std::to_string(form) +
                               " key alt+F4")
                                  .c_str()),
                  0);
        break;
    case Leave::CloseBox:
        CloseThroughTheWindowManager(d, form);
        break;
    }
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); }))
        << "the game did not end after the form was left (it is still "
        << (FindMappedWindowNamed(d, "Code Error") ? "shown" : "gone") << ")\n"
        << run.Log() << run.Output();
    const std::string output = run.Output();
    if (c.fatal) {
        EXPECT_EQ(run.process->ExitCode(), VM_ERROR_EXIT_CODE & 0xFF) << run.Log() << output;
        EXPECT_EQ(output.find("went on"), std::string::npos) << output;
    } else {
        EXPECT_EQ(run.process->ExitCode(), 0) << run.Log() << output;
        const size_t after = output.find("after the error\n");
        EXPECT_NE(after, std::string::npos) << output;
        EXPECT_NE(output.find("went on\n", after), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ErrorFormLeft,
                         ::testing::Values(LeaveCase{"IgnoredByEscape", false, Leave::Escape},
                                           LeaveCase{"IgnoredByTheCloseBox", false, Leave::CloseBox},
                                           LeaveCase{"IgnoredByAltF4", false, Leave::AltF4},
                                           LeaveCase{"AbortedByEscape", true, Leave::Escape},
                                           LeaveCase{"AbortedByTheCloseBox", true, Leave::CloseBox}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

namespace {

// The dialog a termination request comes to, and how it is found on the
// screen.
enum class Open { Nothing, CodeErrorForm, Box, EntryForm };

struct TerminationCase {
    const char* name;
    Open open;
    // What the game runs in its second step; null for a game that cannot be
    // loaded (its message box shows before any game runs).
    const char* opening;
    int signal;
    int exitCode;
};

// The processes the runner started and has not collected yet, those of
// every thread of it.
std::vector<int> ChildProcesses(pid_t pid)
{
    std::vector<int> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::istringstream in(runner_e2e::Slurp(tasks + "/" + entry->d_name + "/children"));
            for (int child; in >> child;) children.push_back(child);
        }
        closedir(dir);
    }
    return children;
}

// Whether the process has ended: gone, or dead and not collected yet.
bool ProcessEnded(int pid)
{
    const std::string stat = runner_e2e::Slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    return stat[name + 2] == 'Z' || stat[name + 2] == 'X';
}

class TerminationWhileOpen : public ::testing::TestWithParam<TerminationCase> {};

} // namespace

// SIGTERM or SIGINT ends the game as it does in play (exit code 0, through
// the normal end: the game-end event runs and the file it writes is kept),
// also while a modal dialog waits for the player: the dialog's process (the
// window library's box, a form program) is ended with it. A game that cannot
// be loaded ends with the code of its message box, 1.
TEST_P(TerminationWhileOpen, EndsTheDialogAndTheGameAsInPlay)
{
    const TerminationCase& c = GetParam();
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    runner_e2e::Folder saves;
    // The runners started below inherit it: the game's files go there.
    setenv("XDG_DATA_HOME", saves.dir.c_str(), 1);

    SourceGameRun run;
    std::unique_ptr<GameProcess> missing;
    GameProcess* game = nullptr;
    auto log = [&] {
        return runner_e2e::Slurp(run.folder.dir + "/debug.log") + runner_e2e::Slurp(run.folder.dir + "/stdout.txt");
    };
    if (c.opening) {
        e2e::GameBuilder b;
        const int a = b.Object("obj_fwl_asker");
        b.On(a, EVENT_CREATE, 0, "t = 0;");
        if (*c.opening)
            b.On(a, EVENT_STEP, ev_step_normal,
                 std::string("t += 1; if (t == 2) { ") + c.opening + "; show_debug_message(\"dialog closed\"); }");
        b.On(a, EVENT_OTHER, ev_game_end,
             "show_debug_message(\"game end\"); f = file_text_open_write(\"kept.txt\");"
             " file_text_write_string(f, \"kept\"); file_text_close(f);");
        b.Place(b.Room("room_fwl_ends", std::nullopt), a);
        ASSERT_TRUE(StartSourceGame(screen, b, "Ends", &run));
        game = run.process.get();
    } else {
        missing = std::make_unique<GameProcess>(screen.name(), run.folder.dir, fwtest::RunnerExe(),
                                                std::vector<std::string>{"-game", run.folder.dir + "/missing.win"});
        game = missing.get();
    }

    // The dialog waits for the player: its window is mapped, and the runner
    // has started its process.
    std::vector<int> dialogProcesses;
    if (c.open != Open::Nothing) {
        const bool shown = PollUntil([&] {
            if (game->Exited()) return true;
            Window w = 0;
            switch (c.open) {
            case Open::CodeErrorForm: w = FindMappedWindowNamed(d, "Code Error"); break;
            case Open::Box: w = FindAnyMappedWindow(d, run.window); break;
            case Open::EntryForm: w = FindMappedWindowOfClass(d, "Zenity"); break;
            case Open::Nothing: break;
            }
            return w != 0;
        });
        ASSERT_TRUE(shown && !game->Exited()) << "no dialog appeared\n" << log() << run.Output();
        dialogProcesses = ChildProcesses(game->Pid());
        ASSERT_FALSE(dialogProcesses.empty()) << "the dialog's process is not the runner's";
    }

    ASSERT_EQ(kill(game->Pid(), c.signal), 0);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(PollUntil([&] { return game->Exited(); }))
        << "the runner did not end (a dialog is " << (FindAnyMappedWindow(d, run.window) ? "still shown" : "gone")
        << ")\n" << log() << run.Output();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    std::printf("ended %lld ms after the signal\n", (long long)took.count());
    EXPECT_EQ(game->ExitCode(), c.exitCode) << log() << run.Output();
    for (int pid : dialogProcesses) EXPECT_TRUE(ProcessEnded(pid)) << "the dialog's process " << pid << " is left";
    EXPECT_TRUE(PollUntil([&] { return FindAnyMappedWindow(d) == 0; })) << "a window is left on the screen";

    if (c.opening) {
        const std::string output = run.Output();
        const size_t closed = *c.opening ? output.find("dialog closed\n") : 0;
        EXPECT_NE(closed, std::string::npos) << output;
        EXPECT_NE(output.find("game end\n", closed == std::string::npos ? 0 : closed), std::string::npos) << output;
        EXPECT_EQ(runner_e2e::Slurp(saves.dir + "/game/kept.txt"), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TerminationWhileOpen,
    ::testing::Values(
        // The request in play, for reference.
        TerminationCase{"InPlaySigterm", Open::Nothing, "", SIGTERM, 0},
        TerminationCase{"InPlaySigint", Open::Nothing, "", SIGINT, 0},
        TerminationCase{"ScriptErrorForm", Open::CodeErrorForm, "show_error(\"boom\", false)", SIGTERM, 0},
        TerminationCase{"LoadErrorBox", Open::Box, nullptr, SIGTERM, 1},
        TerminationCase{"QuestionBox", Open::Box, "show_question(\"Again?\")", SIGTERM, 0},
        TerminationCase{"QuestionBoxSigint", Open::Box, "show_question(\"Again?\")", SIGINT, 0},
        TerminationCase{"EntryForm", Open::EntryForm, "get_string(\"Your name?\", \"\")", SIGTERM, 0},
        TerminationCase{"EntryFormBesideTheGame", Open::EntryForm, "get_string_async(\"Your name?\", \"\")", SIGTERM,
                        0}),
    [](const ::testing::TestParamInfo<TerminationCase>& info) { return std::string(info.param.name); });
