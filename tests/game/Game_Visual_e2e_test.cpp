// The carried game as a player sees it: started on a virtual X server, its
// window is mapped with the game's title and size, shows the grid, a left
// click in a cell puts an automaton there, and Escape ends the game with
// exit code 0. Everything is read from the X server: window attributes and
// the window's pixels; input goes in through the XTEST extension.
#include "OnScreen.h"

namespace {

using namespace onscreen;

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The game's geometry: 9 x 9 cells of 60 pixels from x = 210, a frame line
// of 0x404048 around each cell, automata drawn as light-blue arrows added
// onto a dark background (their green is far above anything else's).
constexpr int kLeft = 210, kCell = 60, kCells = 9;
constexpr uint32_t kFrameColour = 0x404048;

// The frame line's middle pixels on the left and top of every cell; a cell
// with an automaton adds a second frame line onto its own, so only most of
// them must show the plain line's colour.
bool ShowsTheGrid(const Shot& s)
{
    int plain = 0;
    for (int c = 0; c < kCells; ++c)
        for (int r = 0; r < kCells; ++r) {
            const int x = kLeft + c * kCell, y = r * kCell;
            plain += Near(s.At(x, y + kCell / 2), kFrameColour, 6) + Near(s.At(x + kCell / 2, y), kFrameColour, 6);
        }
    return plain >= kCells * kCells * 2 * 3 / 4;
}

int ArrowPixelsInCell(const Shot& s, int column, int row)
{
    int n = 0;
    for (int y = row * kCell + 1; y < (row + 1) * kCell - 1; ++y)
        for (int x = kLeft + column * kCell + 1; x < kLeft + (column + 1) * kCell - 1; ++x)
            if (((s.At(x, y) >> 8) & 0xFF) >= 0xB0) ++n;
    return n;
}

TEST(CarriedGameOnScreen, TheWindowShowsTheGridAClickAddsAnAutomatonAndEscapeEndsIt)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));

    runner_e2e::Folder folder;
    GameProcess game(screen.name(), folder.dir);
    auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log") + runner_e2e::Slurp(folder.dir + "/stdout.txt"); };

    Window w = 0;
    ASSERT_TRUE(PollUntil([&] { return (w = FindMappedWindow(d, "Fablewick Grid")) != 0 || game.Exited(); }) && w)
        << "the game's window was never mapped\n" << log();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.width, 960);
    EXPECT_EQ(a.height, 540);

    Shot shot;
    ASSERT_TRUE(PollUntil([&] {
        shot = TakeShot(d, w, a.width, a.height);
        return shot.width > 0 && ShowsTheGrid(shot);
    })) << "the grid never showed; pixel at the first frame line: " << std::hex << (shot.width ? shot.At(kLeft, 30) : 0)
        << "\n" << log();

    // The only automaton at the start walks along the first column: the
    // middle cell is empty until the click puts one there.
    const int column = 4, row = 4;
    EXPECT_LT(ArrowPixelsInCell(shot, column, row), 20);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), kLeft + column * kCell + kCell / 2, row * kCell + kCell / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    // The new automaton walks its row, so it keeps coming back to the cell.
    EXPECT_TRUE(PollUntil([&] {
        shot = TakeShot(d, w, a.width, a.height);
        return shot.width > 0 && ArrowPixelsInCell(shot, column, row) > 100;
    })) << "no automaton appeared in the clicked cell\n" << log();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);

    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(PollUntil([&] { return game.Exited(); })) << "Escape did not end the game\n" << log();
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XFlush(d);
    EXPECT_EQ(game.ExitCode(), 0) << log();
}

// A virtual button of "options.ini" beside a source-text game: a click in
// its rectangle presses its key (named by its constant, VK_SPACE), and the
// game's step ends the game on that key.
TEST(SourceGameOnScreen, AVirtualButtonFromOptionsIniPressesItsKeyWhenClicked)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();

    e2e::GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 200;
    const int a = b.Object("obj_fwl_keys");
    b.On(a, e2e::EV_STEP, e2e::STEP_NORMAL, R"(
        if (keyboard_check_pressed(vk_space)) {
            show_debug_message("space");
            game_end();
        }
    )");
    const int room = b.Room("room_fwl_keys", std::nullopt);
    b.game.rooms[(size_t)room].width = 200;
    b.game.rooms[(size_t)room].height = 200;
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    const std::string ini = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=100\nY=100\nW=100\nH=100\nKEY=VK_SPACE\n";
    ASSERT_TRUE(StartSourceGame(screen, b, "Virtual buttons", &run, {{"options.ini", ini}}));

    // A click outside the button does nothing; one inside presses space.
    PressAt(d, run.window, 50, 50);
    Release(d);
    PressAt(d, run.window, 150, 150);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the button's key never reached the game\n"
                                                                  << run.Log();
    Release(d);
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "space\n");
}

// The mouse through a view: a view of the room's left half (100 x 100)
// drawn into a 200 x 200 window; a click at window (120, 60) is at room
// (60, 30) for mouse_x and mouse_y and for the global mouse event.
TEST(SourceGameOnScreen, TheMouseIsInRoomCoordinatesThroughAScaledView)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();

    e2e::GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 200;
    const int a = b.Object("obj_fwl_mouse");
    constexpr int32_t kGlobalLeftPressed = 53;
    b.On(a, 6, kGlobalLeftPressed, R"(
        show_debug_message("pressed at " + string(mouse_x) + " " + string(mouse_y));
        game_end();
    )");
    const int room = b.HalfViewRoom("room_fwl_mouse");
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Mouse through a view", &run));

    PressAt(d, run.window, 120, 60);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the press never reached the game\n"
                                                                  << run.Log();
    Release(d);
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "pressed at 60 30\n");
}

} // namespace
