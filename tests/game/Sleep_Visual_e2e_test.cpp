// action_sleep as a player sees it, on a virtual X server: a game moves its
// square and sleeps. Asked to redraw, the sleep puts the room as it now
// stands on the window before it waits; without redraw the window keeps the
// last frame. The game then holds (sleeping without redraw until the test
// lets it go), and the test reads the window's pixels meanwhile: no frame
// ends while it holds, so what the window shows is what the sleep left there.
#include "OnScreen.h"

#include <fstream>

namespace {

using namespace onscreen;

// The room colours (0xRRGGBB) and the square's yellow; the square is 30 x 30
// at y = 40, first at x = 10 and moved to x = 100 by the step.
constexpr uint32_t kFirstRoomRgb = 0x004080, kSecondRoomRgb = 0x208040, kSquareRgb = 0xFFFF00;
constexpr int kOldX = 25, kNewX = 115, kProbeY = 55;

// What the game holds in once it printed "holding": it sleeps without redraw
// until the file "fwl_sleep_go" appears beside it, then ends.
constexpr const char* kHold =
    "show_debug_message(\"holding\");\n"
    "while (!file_exists(\"fwl_sleep_go\")) action_sleep(20, 0);\n"
    "game_end();\n";

struct SleepCase {
    const char* name;
    const char* stepAtFive;   // the square's step in its fifth step
    const char* drawTail;     // after the square's drawing, in its draw event
    const char* secondRoom;   // the create event of the second room's only object; the game
                              // holds there when it is given, else in the fifth step
    uint32_t atOld, atNew;    // the window at the square's old and new places while the game holds
};

class SleepOnScreen : public ::testing::TestWithParam<SleepCase> {};

TEST_P(SleepOnScreen, TheWindowShowsWhatTheSleepPresented)
{
    const SleepCase& c = GetParam();
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();

    e2e::GameBuilder b;
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int square = b.Object("obj_fwl_square");
    b.On(square, EVENT_CREATE, 0, "t = 0; x = 10; y = 40;");
    const bool holdInSecondRoom = c.secondRoom[0] != 0;
    b.On(square, EVENT_STEP, ev_step_normal,
         std::string("t += 1;\nif (t == 5) {\n") + c.stepAtFive + (holdInSecondRoom ? "" : kHold) + "}\n");
    b.On(square, EVENT_DRAW, 0,
         std::string("draw_set_colour(c_yellow);\ndraw_rectangle(x, y, x + 29, y + 29, false);\n") + c.drawTail);
    const int holder = b.Object("obj_fwl_holder");
    b.On(holder, EVENT_CREATE, 0, std::string(c.secondRoom) + (holdInSecondRoom ? kHold : ""));
    const int first = b.Room("room_fwl_first", std::nullopt);
    const int second = b.Room("room_fwl_second", std::nullopt);
    const struct {
        int room;
        uint32_t bgr;
    } rooms[] = {{first, 0x804000}, {second, 0x408020}};
    for (const auto& r : rooms) {
        b.game.rooms[(size_t)r.room].width = 160;
        b.game.rooms[(size_t)r.room].height = 120;
        b.game.rooms[(size_t)r.room].colour = r.bgr;
    }
    b.Place(first, square);
    b.Place(second, holder);

    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Sleep", &run));
    ASSERT_TRUE(PollUntil([&] {
        return run.Output().find("holding\n") != std::string::npos || run.process->Exited();
    })) << run.Log() << run.Output();
    ASSERT_FALSE(run.process->Exited()) << "the game ended instead of holding\n" << run.Log() << run.Output();

    // The window may take the presented pixels a moment after the game went
    // on: it is read until it shows what is expected (or the bound passes).
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, run.window, &a));
    Shot shot;
    const bool shown = PollUntil([&] {
        shot = TakeShot(d, run.window, a.width, a.height);
        return shot.width > kNewX && shot.height > kProbeY && shot.At(kOldX, kProbeY) == c.atOld &&
               shot.At(kNewX, kProbeY) == c.atNew;
    });
    EXPECT_TRUE(shown) << std::hex << "old place " << (shot.width ? shot.At(kOldX, kProbeY) : 0) << ", new place "
                       << (shot.width ? shot.At(kNewX, kProbeY) : 0) << "\n"
                       << run.Log();

    std::ofstream(run.folder.dir + "/fwl_sleep_go").put('\n');
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the game never ended\n" << run.Log();
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Sleep, SleepOnScreen,
    ::testing::Values(
        // The moved square is on the window while the game waits.
        SleepCase{"RedrawShowsTheMovedSquare", "x = 100;\naction_sleep(10, 1);\n", "", "",
                  kFirstRoomRgb, kSquareRgb},
        // Without redraw the window keeps the frame before the move.
        SleepCase{"NoRedrawKeepsTheLastFrame", "x = 100;\naction_sleep(10, 0);\n", "", "", kSquareRgb, kFirstRoomRgb},
        // A sleep with redraw in a draw event draws nothing more: the frames
        // it is called in are drawn whole and presented by the game's loop.
        SleepCase{"RedrawInADrawEventLeavesTheFrameWhole", "x = 100;\n", "action_sleep(1, 1);\n", "", kSquareRgb,
                  kFirstRoomRgb},
        // Entering a room is outside a frame: the sleep opens one of its own
        // to show the new room.
        SleepCase{"RedrawWhileEnteringARoomShowsTheNewRoom", "room_goto_next();\n", "",
                  "action_sleep(10, 1);\n", kSecondRoomRgb, kSecondRoomRgb}),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

} // namespace
