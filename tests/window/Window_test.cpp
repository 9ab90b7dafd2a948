/*
 * Drives the window layer through SDL the way the runner's message pump does. Each test opens a
 * window with Window_Create, queues synthetic SDL events, and passes every waiting event to
 * Window_HandleEvent. It then calls IO_StartStep and checks what the input layer reports. SetUp
 * brings up SDL video and the input state and installs the window host; TearDown removes them in
 * reverse, so every test starts without a window. Many tests set window globals such as
 * g_ResetCountdown directly to reach a state, and put back the ones that would outlive them. The
 * last test records input to a file and replays it.
 */
#include "platform/Window.h"

#include "base/MemoryManager.h"
#include "graphics/display/Graphics_Display.h"
#include "platform/KeyMap.h"
#include "runner/input/IO_Input.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Run_Frame.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

// Mesa's EGL library, which SDL loads for OpenGL windows, keeps one block
// for the life of the process; it is unloaded before the leak check runs, so
// only SDL's frames name it, and only a full unwind reaches them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\n";
}
// ASan reads this hook at start-up; turning off fast unwinding on malloc makes each allocation
// record a complete stack, at some cost in speed, so the suppression above can match.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

// Shared setup for every TEST_F below; the window, input state and host globals it creates are
// torn down after each test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // video subsystem that failed to start; SDL_GetError carries the reason into the log.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IO_Init();
        // AnEmptyHostDropsTheEvents and FocusFollowsTheWindowEvents replace this host before
        // opening their window.
        IO_InstallWindowHost();
    }
    void TearDown() override
    {
        // The window goes before the video subsystem it belongs to; this also runs when the test
        // already destroyed its window, as StartupFlagsChooseTheStyle does after each case.
        Window_Destroy();
        IO_Shutdown();
        // Emptying the host keeps a callback installed by one test, such as the focus counter,
        // from firing in the next.
        g_WindowHost = {};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Opens a window with the flags and options a case needs, then drains the events its creation
    // produces, so the events a test pushes afterwards are the only ones its pump sees. A failed
    // assertion here returns only from this helper.
    static void Open(uint32_t flags, const char* name = "Test Game", int w = 800, int h = 600,
                     bool altEnterToggles = true, bool showCursor = true)
    {
        Window_Create(w, h, SWindowSettings{flags, name, altEnterToggles, showCursor});
        ASSERT_NE(g_MainWindow, nullptr);
        Pump(); // whatever SDL reports about the new window
    }

    // The message pump: every waiting event through the window procedure.
    static std::vector<uint32_t> Pump()
    {
        // Returns the event types in the order handled, which lets a test count SDL_QUIT or check
        // that none arrived.
        std::vector<uint32_t> types;
        SDL_Event e;
        // Stops at the first empty poll; a test that expects events the window posts calls Pump
        // again.
        while (SDL_PollEvent(&e)) {
            types.push_back(e.type);
            Window_HandleEvent(e);
        }
        return types;
    }

    static void Push(SDL_Event e)
    {
        // SDL_PushEvent returns 1 when the event is queued and 0 when a filter dropped it, so
        // anything but 1 fails the test here.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

// Synthetic SDL events, as the video driver would report them.
SDL_Event Key(bool down, SDL_Scancode sc, uint16_t mod = KMOD_NUM, bool repeat = false)
{
    // Zeroing the whole union first leaves every field this helper does not set, such as the
    // timestamp, at zero rather than stack contents; each helper below does the same.
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // Events made before any window exists carry window id 0.
    e.key.windowID = g_MainWindow ? SDL_GetWindowID(g_MainWindow) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    // The default modifier is num lock, so keypad keys read as their num-lock codes unless a case
    // passes KMOD_NONE, as the keypad cases in KeyboardEventsBecomeKeyCodes do.
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = g_MainWindow ? SDL_GetWindowID(g_MainWindow) : 0;
    // Copying at most one byte less than the field leaves its last byte from the memset as the
    // terminator, so longer input is cut rather than left unterminated.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event Button(bool down, uint8_t button, int x, int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = g_MainWindow ? SDL_GetWindowID(g_MainWindow) : 0;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Motion(int x, int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = g_MainWindow ? SDL_GetWindowID(g_MainWindow) : 0;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Wheel(int y, bool flipped = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = g_MainWindow ? SDL_GetWindowID(g_MainWindow) : 0;
    e.wheel.y = y;
    // A flipped direction lets a test check that a positive step reads as a turn downwards.
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event WindowEvent(uint8_t what, int a = 0, int b = 0)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    // Unlike the helpers above, this one always asks for the main window's id, so it is only used
    // after Open.
    e.window.windowID = SDL_GetWindowID(g_MainWindow);
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

TEST_F(WindowTest, OpensWithTheGameSizeAndCaption)
{
    // A caption with multi-byte UTF-8 checks that the bytes reach both SDL and Window_GetCaption
    // unchanged.
    Open(STARTUP_SHOW_CURSOR, "Caf\xC3\xA9 Quest", 640, 360);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_MainWindow, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "Caf\xC3\xA9 Quest");
    EXPECT_STREQ(Window_GetCaption(), "Caf\xC3\xA9 Quest");
    EXPECT_EQ(g_ClientWidth, 640);
    EXPECT_EQ(g_ClientHeight, 360);
    EXPECT_EQ(Window_GetWindowedWidth(), 640);
    EXPECT_EQ(Window_GetWindowedHeight(), 360);
    EXPECT_EQ(Window_GetWidth(), 640);
    EXPECT_EQ(Window_GetHeight(), 360);
    // Hidden until the first frame is shown.
    const uint32_t f = SDL_GetWindowFlags(g_MainWindow);
    EXPECT_TRUE(f & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(f & SDL_WINDOW_OPENGL);
    // Without STARTUP_SIZEABLE or STARTUP_BORDERLESS the windowed style is the fixed one, and
    // STARTUP_SHOW_CURSOR leaves cursor type 0 in slot 0.
    EXPECT_EQ(g_WindowedStyle, WINDOW_STYLE_FIXED);
    EXPECT_EQ(g_CursorType, 0);
    EXPECT_EQ(g_CurrentCursorSlot, 0);
}

TEST_F(WindowTest, StartupFlagsChooseTheStyle)
{
    // Each case gives the startup flags, the options' show-cursor switch, and the style, SDL flags
    // and cursor type expected; the cursor is -1 whenever the flag or the switch is off, as the
    // full-screen case with the switch at 0 shows.
    struct Case {
        uint32_t flags;
        uint8_t showCursorOption;
        uint32_t style;
        bool resizable, borderless;
        int cursor;
    } cases[] = {
        {0, 1, WINDOW_STYLE_FIXED, false, false, -1},
        {STARTUP_SIZEABLE | STARTUP_SHOW_CURSOR, 1, WINDOW_STYLE_SIZEABLE, true, false, 0},
        {STARTUP_BORDERLESS | STARTUP_SIZEABLE, 1, WINDOW_STYLE_POPUP, false, true, -1},
        {STARTUP_FULLSCREEN | STARTUP_SHOW_CURSOR, 0, WINDOW_STYLE_FIXED, false, true, -1},
    };
    // Borderless wins over sizeable: the third case gets the popup style and no resizable frame.
    // Full screen opens a borderless window yet keeps the fixed style for windowed use. Each case
    // opens and destroys its own window.
    for (const Case& c : cases) {
        Open(c.flags, "Test Game", 800, 600, true, c.showCursorOption != 0);
        const uint32_t f = SDL_GetWindowFlags(g_MainWindow);
        EXPECT_EQ(g_WindowedStyle, c.style) << c.flags;
        EXPECT_EQ(g_FullscreenStyle, WINDOW_STYLE_POPUP);
        EXPECT_EQ((f & SDL_WINDOW_RESIZABLE) != 0, c.resizable) << c.flags;
        EXPECT_EQ((f & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << c.flags;
        EXPECT_EQ(g_CursorType, c.cursor) << c.flags;
        Window_Destroy();
    }
}

TEST_F(WindowTest, OversizedWindowIsClampedToTheDesktop)
{
    SDL_Rect desk;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desk), 0);
    // Asks for 500 pixels more than display 0 in each direction: on a 1920 by 1080 desktop the
    // request is 2420 by 1580, the client size becomes 1920 by 1080, and the windowed width keeps
    // 2420.
    Open(STARTUP_BORDERLESS, "big", desk.w + 500, desk.h + 500);
    EXPECT_EQ(g_ClientWidth, desk.w);
    EXPECT_EQ(g_ClientHeight, desk.h);
    EXPECT_EQ(g_WindowedWidth, desk.w + 500); // the size the game asked for
}

// The key codes a step reports held, pressed and released.
struct KeyExpect {
    int key;
    bool held, pressed, released;
};

TEST_F(WindowTest, KeyboardEventsBecomeKeyCodes)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<KeyExpect> keys;
        int lastKey;
    };
    Open(STARTUP_SHOW_CURSOR);
    // In the shift cases the code both sides share follows either side, while each side's code
    // follows its own key; a right shift tapped before the step reads pressed and released but not
    // held. In the alts case the shared code stays held through left alt while also showing right
    // alt's tap. An auto-repeat adds no second press. A key with no code changes nothing and
    // leaves the last key at 0.
    const Case cases[] = {
        {"letter", {Key(true, SDL_SCANCODE_A)}, {{'A', true, true, false}}, 'A'},
        {"left shift", {Key(true, SDL_SCANCODE_LSHIFT)},
         {{0x10, true, true, false}, {0xA0, true, true, false}, {0xA1, false, false, false}}, 0xA0},
        {"right shift tapped", {Key(true, SDL_SCANCODE_RSHIFT), Key(false, SDL_SCANCODE_RSHIFT)},
         {{0x10, false, true, true}, {0xA1, false, true, true}, {0xA0, false, false, false}}, 0xA1},
        {"controls", {Key(true, SDL_SCANCODE_LCTRL), Key(true, SDL_SCANCODE_RCTRL)},
         {{0x11, true, true, false}, {0xA2, true, true, false}, {0xA3, true, true, false}}, 0xA3},
        {"alts", {Key(true, SDL_SCANCODE_RALT), Key(false, SDL_SCANCODE_RALT), Key(true, SDL_SCANCODE_LALT)},
         {{0x12, true, true, true}, {0xA5, false, true, true}, {0xA4, true, true, false}}, 0xA4},
        {"auto-repeat", {Key(true, SDL_SCANCODE_F1), Key(true, SDL_SCANCODE_F1, KMOD_NUM, true)},
         {{0x70, true, true, false}}, 0x70},
        {"keypad with num lock", {Key(true, SDL_SCANCODE_KP_8, KMOD_NUM)}, {{0x68, true, true, false}}, 0x68},
        {"keypad without num lock", {Key(true, SDL_SCANCODE_KP_8, KMOD_NONE)}, {{0x26, true, true, false}}, 0x26},
        {"key without a code", {Key(true, SDL_SCANCODE_POWER)}, {}, 0},
    };
    for (const Case& c : cases) {
        // IO_Clear and a first IO_StartStep drop what the previous case left, so pressed and
        // released flags come only from this case's events; the second IO_StartStep moves the
        // pumped input into the step the queries read.
        IO_Clear();
        IO_StartStep();
        for (const SDL_Event& e : c.events) Push(e);
        Pump();
        IO_StartStep();
        for (const KeyExpect& k : c.keys) {
            EXPECT_EQ(IO_KeyDown(k.key), k.held) << c.name << " key " << k.key;
            EXPECT_EQ(IO_KeyPressed(k.key), k.pressed) << c.name << " key " << k.key;
            EXPECT_EQ(IO_KeyReleased(k.key), k.released) << c.name << " key " << k.key;
        }
        EXPECT_EQ(IO_GetLastKey(), c.lastKey) << c.name;
        // Let go of everything before the next case.
        for (const SDL_Event& e : c.events) if (e.type == SDL_KEYDOWN) Push(Key(false, e.key.keysym.scancode, e.key.keysym.mod));
        // The releases go through the window too, since it keeps its own record of held keys such
        // as the right shift. They carry each press's modifiers so a keypad key releases under the
        // code it went down with.
        Pump();
    }
}

TEST_F(WindowTest, RightShiftIsToldByItsScanCode)
{
    Open(0);
    // Released without a remembered press, right shift reads as the left one.
    Push(Key(false, SDL_SCANCODE_RSHIFT));
    Pump();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyReleased(0xA0));
    EXPECT_FALSE(IO_KeyReleased(0xA1));
    // Right shift held while left shift is tapped: the left release clears only the left code, and
    // the right code stays held.
    Push(Key(true, SDL_SCANCODE_RSHIFT));
    Push(Key(true, SDL_SCANCODE_LSHIFT));
    Push(Key(false, SDL_SCANCODE_LSHIFT));
    Pump();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyDown(0xA1));
    EXPECT_TRUE(IO_KeyReleased(0xA0));
    Push(Key(false, SDL_SCANCODE_RSHIFT));
    Pump();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyReleased(0xA1));
    // Once both sides are up, the shared code is no longer held.
    EXPECT_FALSE(IO_KeyDown(0x10));
}

// A window made after one was destroyed (a game started again in the
// process) keeps nothing of the old one: no remembered right-shift press, no
// held button capturing the mouse, not counted as placed by the player.
TEST_F(WindowTest, ANewWindowKeepsNothingOfTheDestroyedOne)
{
    Open(STARTUP_SIZEABLE);
    // Cleared so the size event below counts as placing the window rather than being ignored as
    // the first one.
    g_IgnoreFirstSize = 0;
    Push(Key(true, SDL_SCANCODE_RSHIFT));
    Push(Button(true, SDL_BUTTON_LEFT, 10, 10));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    Pump();
    // The left press captures the mouse once; both counters are checked before destroying so the
    // checks below show they were reset, not never set.
    ASSERT_EQ(g_CaptureCount, 1);
    ASSERT_EQ(g_WindowPlaced, 1);
    Window_Destroy();
    IO_Clear();

    // The new window starts both counters over, and the right-shift release below is booked to the
    // left code again because the old press was forgotten.
    Open(0);
    EXPECT_EQ(g_CaptureCount, 0);
    EXPECT_EQ(g_WindowPlaced, 0);
    Push(Key(false, SDL_SCANCODE_RSHIFT));
    Pump();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyReleased(0xA0));
    EXPECT_FALSE(IO_KeyReleased(0xA1));
}

TEST_F(WindowTest, TextEventsBuildKeyboardString)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        const char* text;
        uint16_t lastChar;
    };
    Open(0);
    // lastChar holds UTF-16 units: a character beyond the basic plane leaves the second half of
    // its pair as the last character, and backspace removes both halves. Enter, escape, tab,
    // backspace and ctrl+c type no text but set the last character to the code the table gives.
    const Case cases[] = {
        {"ascii", {Text("hello")}, "hello", 'o'},
        {"accents and symbols", {Text("h\xC3\xA9"), Text("\xE2\x82\xAC")}, "h\xC3\xA9\xE2\x82\xAC", 0x20AC},
        {"outside the basic plane", {Text("a\xF0\x9F\x98\x80")}, "a\xF0\x9F\x98\x80", 0xDE00},
        {"backspace key", {Text("abc"), Key(true, SDL_SCANCODE_BACKSPACE)}, "ab", 8},
        {"backspace removes a whole pair", {Text("a\xF0\x9F\x98\x80"), Key(true, SDL_SCANCODE_BACKSPACE)}, "a", 8},
        {"enter types no text", {Text("x"), Key(true, SDL_SCANCODE_RETURN)}, "x", 13},
        {"escape and tab", {Key(true, SDL_SCANCODE_ESCAPE), Key(true, SDL_SCANCODE_TAB)}, "", 9},
        {"ctrl+c", {Key(true, SDL_SCANCODE_C, KMOD_LCTRL)}, "", 3},
    };
    for (const Case& c : cases) {
        // IO_Clear alone empties the string here; the one step after the pump shows the events.
        IO_Clear();
        for (const SDL_Event& e : c.events) Push(e);
        Pump();
        IO_StartStep();
        EXPECT_STREQ(IO_GetKeyboardString(), c.text) << c.name;
        EXPECT_EQ(IO_GetLastChar(), c.lastChar) << c.name;
    }
}

TEST_F(WindowTest, MouseEventsBecomeButtonsWheelAndPosition)
{
    Open(0);
    Push(Motion(300, 200));
    Push(Button(true, SDL_BUTTON_LEFT, 300, 200));
    Push(Button(true, SDL_BUTTON_RIGHT, 301, 201));
    Push(Button(true, SDL_BUTTON_X1, 0, 0)); // no runner button
    Push(Wheel(2));
    Pump();
    // Only the left and right presses capture the mouse, so the count is 2; X1 maps to no runner
    // button and adds none.
    EXPECT_EQ(g_CaptureCount, 2);
    EXPECT_EQ(g_PointerStates[0].flags, 0x80000003u);
    IO_SnapshotPointers(); // the main loop's copy before the frame
    IO_StartStep();
    EXPECT_EQ(g_MouseX[0], 300);
    EXPECT_EQ(g_MouseY[0], 200);
    EXPECT_EQ(IO_MouseGetX(), 300);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0));

    Push(Button(false, SDL_BUTTON_LEFT, 310, 210));
    Push(Button(false, SDL_BUTTON_RIGHT, 310, 210));
    Push(Button(false, SDL_BUTTON_RIGHT, 310, 210)); // an extra release
    Push(Button(true, SDL_BUTTON_MIDDLE, 5, 5));
    Push(Button(false, SDL_BUTTON_MIDDLE, 5, 5));
    Push(Wheel(-1));
    Push(Motion(-20, 70000)); // the window reports signed 16-bit positions
    Pump();
    // Two real releases bring the capture count back to 0, and the extra release does not take it
    // below.
    EXPECT_EQ(g_CaptureCount, 0);
    EXPECT_EQ(g_PointerStates[0].flags, 0u);
    // The pointer state takes the position of the last button event, 310, not the later motion.
    EXPECT_EQ(g_PointerStates[0].x, 310);
    IO_StartStep();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0)); // clicked between two steps
    EXPECT_TRUE(IO_MouseButtonReleased(3, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 3);
    EXPECT_TRUE(IO_MouseWheelDown(0));
    EXPECT_EQ(g_MouseX[0], -20);
    // A y of 70000 truncated to 16 bits gives 70000 - 65536 = 4464.
    EXPECT_EQ(g_MouseY[0], (int16_t)70000);

    Push(Wheel(1, true)); // a flipped wheel turns the other way
    Pump();
    IO_StartStep();
    // A step of +1 with a flipped direction reads as a turn down.
    EXPECT_TRUE(IO_MouseWheelDown(0));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheMainLoop)
{
    Open(0);
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    // The window procedure posts the quit, which the pump takes at its next
    // pass (SDL returns events posted while it hands out a batch with the
    // next batch).
    std::vector<uint32_t> types = Pump();
    std::vector<uint32_t> next = Pump();
    types.insert(types.end(), next.begin(), next.end());
    // Exactly one quit across both pumps; the window is hidden and no room change is queued.
    EXPECT_EQ(std::count(types.begin(), types.end(), (uint32_t)SDL_QUIT), 1);
    EXPECT_TRUE(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_NONE);
}

// The runner's message pump hands the window library's events to the
// window, whose input goes up into the state the next step reads; a quit
// ends the pump and leaves what follows it for the next pump.
TEST_F(WindowTest, TheRunnersPumpBringsEventsIntoTheStep)
{
    Open(0);
    // Main_PumpMessages clears g_Running when it meets a quit, so the test sets it first.
    g_Running = 1;
    Push(Motion(120, 80));
    Push(Button(true, SDL_BUTTON_LEFT, 120, 80));
    Push(Button(false, SDL_BUTTON_LEFT, 121, 81));
    Push(Key(true, SDL_SCANCODE_A));
    Push(Text("\xC3\xA9"));
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    Push(quit);
    // Queued after the quit, B is left for the next pump; the quit stops this one before it.
    Push(Key(true, SDL_SCANCODE_B));
    Main_PumpMessages();
    EXPECT_EQ(g_Running, 0);
    IO_SnapshotPointers(); // the main loop's copy before the frame
    EXPECT_EQ(g_PointerSnapshot[0].flags, 0x80000003u); // the tap reaches the virtual keys
    IO_StartStep();
    EXPECT_EQ(IO_MouseGetX(), 120);
    EXPECT_EQ(IO_MouseGetY(), 80);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0)); // the click between two steps
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9"); // typed once
    EXPECT_FALSE(IO_KeyDown('B'));

    g_Running = 1;
    Main_PumpMessages();
    // The second pump handles only the B left over, and with no quit g_Running stays 1.
    EXPECT_EQ(g_Running, 1);
    IO_StartStep();
    EXPECT_TRUE(IO_KeyPressed('B'));
    EXPECT_FALSE(IO_KeyPressed('A'));
    // A stays held because its release has not been sent.
    EXPECT_TRUE(IO_KeyDown('A'));

    // A quit the game asked for ends the next pump before any event.
    Main_PostQuit();
    Push(Key(false, SDL_SCANCODE_A));
    // The posted quit ends this pump first, so the A release stays queued until the pump after it.
    Main_PumpMessages();
    EXPECT_EQ(g_Running, 0);
    g_Running = 1;
    Main_PumpMessages();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyReleased('A'));

    // Closing the window: the quit it posts ends a pump soon after.
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    // Up to three pumps, because the quit the window posts may come in a later batch than the
    // close event; the loop stops as soon as one clears g_Running.
    for (int i = 0; i < 3 && g_Running; ++i) Main_PumpMessages();
    EXPECT_EQ(g_Running, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_HIDDEN);
}

TEST_F(WindowTest, AltF4EndsAGameWithAReturnTargetOnly)
{
    Open(0);
    // Without a return target Alt+F4 leaves the pending room alone; with one it queues the end of
    // the game. Neither case posts SDL_QUIT.
    for (uint8_t launched : {0, 1}) {
        g_PendingRoom = PENDING_ROOM_NONE;
        g_LaunchedWithReturn = launched;
        Push(Key(true, SDL_SCANCODE_F4, KMOD_LALT));
        Push(Key(true, SDL_SCANCODE_F4)); // F4 alone ends nothing
        std::vector<uint32_t> types = Pump();
        EXPECT_EQ(g_PendingRoom, launched ? PENDING_ROOM_END_GAME : PENDING_ROOM_NONE);
        for (uint32_t t : types) EXPECT_NE(t, (uint32_t)SDL_QUIT);
        IO_StartStep();
        EXPECT_TRUE(IO_KeyDown(0x73)); // the key is recorded either way
        // Releasing F4 lets the next pass get a fresh press.
        Push(Key(false, SDL_SCANCODE_F4));
        Pump();
    }
    // These globals outlive the test, so they are put back.
    g_LaunchedWithReturn = 0;
    g_PendingRoom = PENDING_ROOM_NONE;
}

TEST_F(WindowTest, AltEnterTogglesFullScreenWhenAllowed)
{
    // Each value opens its own window because the Alt+Enter option is fixed when the window is
    // created.
    for (uint8_t allowed : {1, 0}) {
        Open(0, "Test Game", 800, 600, allowed != 0);
        g_Fullscreen = 0;
        g_ResetCountdown = 0;
        Push(Key(true, SDL_SCANCODE_RETURN, KMOD_RALT));
        Push(Key(true, SDL_SCANCODE_RETURN, KMOD_RALT, true)); // repeats do not toggle back
        Push(Key(true, SDL_SCANCODE_RETURN)); // Enter alone does nothing
        Pump();
        EXPECT_EQ(g_Fullscreen, allowed);
        // A toggle arms a reset one frame ahead.
        EXPECT_EQ(g_ResetCountdown, allowed ? 1 : 0);
        Window_Destroy();
    }
    g_Fullscreen = 0;
}

TEST_F(WindowTest, SizeChangesScheduleAResetAfterTheFirst)
{
    Open(STARTUP_SIZEABLE);
    // -1 marks no pending size, so the checks below show which event wrote one.
    g_PendingWidth = g_PendingHeight = -1;
    g_ResetCountdown = 0;
    g_IgnoreFirstSize = 1;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    Pump();
    EXPECT_EQ(g_ResetCountdown, 0); // the first size message is ignored
    EXPECT_EQ(g_IgnoreFirstSize, 0);
    EXPECT_EQ(g_WindowPlaced, 0);

    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    Pump();
    EXPECT_EQ(g_ResetCountdown, 10);
    EXPECT_EQ(g_PendingWidth, 800);
    EXPECT_EQ(g_PendingHeight, 600);
    EXPECT_EQ(g_WindowPlaced, 1);

    // A size the video driver reports takes the client size it gives.
    g_ResetCountdown = 0;
    SDL_SetWindowSize(g_MainWindow, 700, 500);
    Pump();
    EXPECT_EQ(g_ResetCountdown, 10);
    EXPECT_EQ(g_PendingWidth, 700);
    EXPECT_EQ(g_PendingHeight, 500);

    // While full screen or during an interactive size nothing changes.
    for (int which : {0, 1}) {
        // Pass 0 sets full screen and pass 1 an interactive size; both are cleared after each pass
        // so one does not hide the other.
        g_ResetCountdown = 0;
        g_PendingWidth = -1;
        (which ? g_WindowSizing : g_Fullscreen) = 1;
        Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 500));
        Pump();
        EXPECT_EQ(g_ResetCountdown, 0);
        EXPECT_EQ(g_PendingWidth, -1);
        g_WindowSizing = g_Fullscreen = 0;
    }
}

// Counts focus-lost callbacks; the lambda below has no captures, so it counts through this global.
int g_FocusLostCalls = 0;

TEST_F(WindowTest, FocusFollowsTheWindowEvents)
{
    g_FocusLostCalls = 0;
    // Set before Open so the window sees this host from its first event.
    g_WindowHost.focusLost = [] { ++g_FocusLostCalls; };
    Open(0);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Pump();
    EXPECT_EQ(g_WindowHasFocus, 1);
    EXPECT_EQ(g_FocusLostCalls, 0);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Pump();
    EXPECT_EQ(g_WindowHasFocus, 0);
    EXPECT_EQ(g_FocusLostCalls, 1); // the pause event of the frame
}

// With nothing installed the window still keeps its own state and hands
// no event on.
TEST_F(WindowTest, AnEmptyHostDropsTheEvents)
{
    // Empties the host SetUp installed.
    g_WindowHost = {};
    Open(0);
    Push(Key(true, SDL_SCANCODE_A));
    Push(Text("a"));
    Push(Button(true, SDL_BUTTON_LEFT, 10, 20));
    Push(Motion(30, 40));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Pump();
    IO_StartStep();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    // Only the window's own mouse position moves, following the last motion event.
    EXPECT_EQ(g_Win32MouseX, 30);
    EXPECT_EQ(g_Win32MouseY, 40);
}

TEST_F(WindowTest, SetSizeArmsTheResetCountdown)
{
    Open(0, "t", 640, 480);
    struct Case {
        int w, h;
        uint8_t fullscreen;
        int countdownBefore, countdownAfter;
        int pendingW;
    } cases[] = {
        {800, 600, 0, 0, 10, 800},
        {800, 600, 0, 5, 10, 800},
        {800, 600, 0, 1, 1, 800},    // a reset due next frame is never pushed back
        {800, 600, 0, 12, 12, 800},
        {640, 480, 0, 0, 0, 640},    // the size it has already
        {800, 600, 1, 0, 0, 800},    // full screen: only the pending size
        {0, 600, 0, 0, 0, -1},       // no size: nothing
        {800, -1, 0, 0, 0, -1},
    };
    // From the table: a countdown of 0 or 5 is armed to 10, while 1 and 12 are kept. Asking for
    // the current 640 by 480 only stores the pending size. Full screen stores the pending size
    // without arming. A width or height of 0 or less does nothing.
    for (const Case& c : cases) {
        g_Fullscreen = c.fullscreen;
        g_ResetCountdown = c.countdownBefore;
        // Reset each case so the check shows whether this call wrote a pending width.
        g_PendingWidth = -1;
        Window_SetSize(c.w, c.h);
        EXPECT_EQ(g_ResetCountdown, c.countdownAfter) << c.w << "x" << c.h << " from " << c.countdownBefore;
        EXPECT_EQ(g_PendingWidth, c.pendingW);
    }
    g_Fullscreen = 0;
    g_WindowPlaced = 0;
    // Window_SetRectangle marks the window placed, and its height lands in the pending size.
    Window_SetRectangle(10, 20, 320, 240);
    EXPECT_EQ(g_WindowPlaced, 1);
    EXPECT_EQ(g_PendingHeight, 240);
}

TEST_F(WindowTest, FullScreenRemembersTheWindowedBackBuffer)
{
    Open(0);
    // The back buffer size is set by hand so the saved size can be told from the window's own.
    g_BackBufferWidth = 1024;
    g_BackBufferHeight = 576;
    g_ResetCountdown = 0;
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(g_ResetCountdown, 1);
    EXPECT_EQ(g_SavedWindowWidth, 1024);
    EXPECT_EQ(g_SavedWindowHeight, 576);
    g_ResetCountdown = 0;
    Window_SetFullscreen(true); // unchanged: nothing
    EXPECT_EQ(g_ResetCountdown, 0);
    // Changed before leaving full screen, yet the saved width keeps 1024: leaving does not
    // overwrite what entering saved.
    g_BackBufferWidth = 1920;
    Window_SetFullscreen(false);
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(g_ResetCountdown, 1);
    EXPECT_EQ(g_SavedWindowWidth, 1024);
}

TEST_F(WindowTest, CursorConstantsChooseTheirSlots)
{
    Open(STARTUP_SHOW_CURSOR);
    // Pairs of cursor constant and expected slot; a slot of -1 marks a constant that hides the
    // cursor, for which the loop expects slot 1.
    const int cases[][2] = {{0, 0},    {-1, -1 /* none */}, {-2, 0},   {-3, 2},   {-4, 3},   {-5, -1},
                            {-6, 4},   {-9, 7},   {-11, 9},  {-12, 10}, {-13, 11}, {-18, 11},
                            {-19, 12}, {-20, 13}, {-21, 10}, {-22, 14}};
    for (const auto& c : cases) {
        Window_SetCursor(c[0]);
        EXPECT_EQ(Window_GetCursor(), c[0]);
        const int slot = c[1] < 0 ? 1 : c[1];
        EXPECT_EQ(g_CurrentCursorSlot, slot) << c[0];
    }
    // Values outside the constants are only stored.
    Window_SetCursor(-20);
    for (int v : {5, -30}) {
        Window_SetCursor(v);
        EXPECT_EQ(Window_GetCursor(), v);
        EXPECT_EQ(g_CurrentCursorSlot, 13);
    }
    // With the options' cursor switch off only the type changes.
    Window_SetCursorShown(false);
    Window_SetCursor(-3);
    EXPECT_EQ(Window_GetCursor(), -3);
    EXPECT_EQ(g_CurrentCursorSlot, 13);
    Window_SetCursorShown(true);
}

TEST_F(WindowTest, ColourCaptionAndLimits)
{
    Open(STARTUP_SIZEABLE);
    // The top byte becomes 0xFF on storing and the getter drops it: 0x12345678 is stored as
    // 0xFF345678 and read back as 0x345678.
    Window_SetColour(0x12345678);
    EXPECT_EQ(g_WindowColour, 0xFF345678u);
    EXPECT_EQ(Window_GetColour(), 0x345678u);
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
    Window_SetCaption("Next");
    EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "Next");

    Window_SetMinWidth(300);
    Window_SetMinHeight(200);
    Window_SetMaxWidth(900);
    // -1 as the maximum height; the check below only asks that the maximum not fall below the
    // minimum height.
    Window_SetMaxHeight(-1);
    int w, h;
    SDL_GetWindowMinimumSize(g_MainWindow, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    SDL_GetWindowMaximumSize(g_MainWindow, &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_GE(h, 200);
}

TEST_F(WindowTest, VisibleRectsPerDisplay)
{
    Open(0);
    SDL_Rect d;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &d), 0);
    double* block = nullptr;
    // The rectangle starts 100 pixels left of display 0 and is clipped to it. The first four
    // doubles are the clipped rectangle, and the next four are the display's left, top, right and
    // bottom.
    const int n = Window_GetVisibleRects(d.x - 100, d.y + 10, d.x + 50, d.y + 20, &block);
    ASSERT_GE(n, 1);
    ASSERT_NE(block, nullptr);
    const double expected[8] = {(double)d.x, d.y + 10.0, d.x + 50.0, d.y + 20.0,
                                (double)d.x, (double)d.y, (double)d.x + d.w, (double)d.y + d.h};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], expected[i]) << i;
    // The block is the caller's to free through the memory manager.
    MemoryManager_Free(block);

    // A rectangle beside the display: only the display's own rectangle.
    Window_GetVisibleRects(d.x + d.w, d.y, d.x + d.w + 10, d.y + 10, &block);
    // With no overlap the clipped part is all zeros, and the display's bounds still follow it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0.0) << i;
    EXPECT_EQ(block[6], (double)d.x + d.w);
    MemoryManager_Free(block);
}

TEST(WindowWithout, OperationsWithoutAWindowDoNothing)
{
    // A plain test with no fixture: SDL video is not started here, and the fixture's teardown must
    // have left no window.
    ASSERT_EQ(g_MainWindow, nullptr);
    // The client size a window of an earlier test left is set back to the
    // one before any window, which nothing below may change.
    const int32_t savedWidth = g_ClientWidth, savedHeight = g_ClientHeight;
    g_ClientWidth = 640;
    g_ClientHeight = 480;
    // Without a window the getters report 0, even though the client size globals say 640 by 480.
    EXPECT_EQ(Window_GetWidth(), 0);
    EXPECT_EQ(Window_GetHeight(), 0);
    EXPECT_EQ(Window_GetX(), 0);
    Window_SetPosition(1, 2);
    Window_Center();
    Window_BringToFront();
    Window_MouseSet(1, 1);
    Window_SetCaption("x");
    // The caption is stored even with no window to show it.
    EXPECT_STREQ(Window_GetCaption(), "x");
    EXPECT_EQ(g_ClientWidth, 640);
    EXPECT_EQ(g_ClientHeight, 480);
    g_ClientWidth = savedWidth;
    g_ClientHeight = savedHeight;
}

} // namespace

namespace {

// Input typed into the window while recording comes back step by step from
// the file with no window events at all.
TEST_F(WindowTest, RecordedWindowInputPlaysBack)
{
    // SetUp started the input layer without recording, so it is restarted with the record flag
    // set.
    IO_Shutdown();
    // The process id keeps concurrent runs from sharing a file.
    const std::string file = std::string(::testing::TempDir()) + "fw_window_record_" + std::to_string(getpid());
    g_IORecord = 1;
    // The name points into file, which lives until the end of the test.
    g_IORecordFileName = const_cast<char*>(file.c_str());
    IO_Init();
    Open(0);

    const std::vector<std::vector<SDL_Event>> steps = {
        {Key(true, SDL_SCANCODE_H), Text("h"), Motion(10, 20)},
        {Key(false, SDL_SCANCODE_H), Key(true, SDL_SCANCODE_LSHIFT), Text("I")},
        {Button(true, SDL_BUTTON_LEFT, 30, 40), Wheel(1)},
        {Button(false, SDL_BUTTON_LEFT, 31, 41), Key(false, SDL_SCANCODE_LSHIFT), Key(true, SDL_SCANCODE_BACKSPACE)},
        {},
        {Text("\xF0\x9F\x98\x80"), Button(true, SDL_BUTTON_MIDDLE, 0, 0), Button(false, SDL_BUTTON_MIDDLE, 0, 0)},
    };
    std::vector<SIOState> recorded;
    for (const auto& events : steps) {
        for (const SDL_Event& e : events) Push(e);
        Pump();
        IO_StartStep();
        // The whole input state after each step is kept, to compare byte for byte in playback.
        recorded.push_back(g_IOState);
    }
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xF0\x9F\x98\x80");
    IO_Shutdown();

    // Zeroed so a playback step cannot match by using state left from recording.
    std::memset(&g_IOState, 0, sizeof g_IOState);
    g_IORecord = 0;
    g_IOPlayback = 1;
    IO_Init();
    for (size_t s = 0; s < recorded.size(); ++s) {
        Push(Key(true, SDL_SCANCODE_Q)); // the window's own input is not used
        Pump();
        IO_StartStep();
        EXPECT_EQ(std::memcmp(&g_IOState, &recorded[s], sizeof(SIOState)), 0) << "step " << s;
    }
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xF0\x9F\x98\x80");
    EXPECT_FALSE(IO_KeyDown('Q'));
    g_IOPlayback = 0;
    // Deletes the recording so runs leave no files in the temp directory.
    std::remove(file.c_str());
}

} // namespace
