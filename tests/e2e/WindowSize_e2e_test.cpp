// A window size a game asks for reaches the window on a real X display (a
// virtual X server of the test's own, 1280 x 800): each side is cut to the
// display's size, so that no size beyond what the window system takes ever
// reaches it. X keeps window sizes in 16 bits; before, a side of 32768 and
// more was sent as it was and the next present aborted inside the X library,
// and 30000 made a back buffer the device refused. Sizes that are no size at
// all (reals out of range, NaN) leave the window as it is. After the change
// the game goes on: it draws, and its pixels are read back.
//
// View ports are sizes from the game too: the window's size at a room's start
// and the port scale are summed from them, and each port is scaled into a
// device viewport. Ports at the ends of the 32-bit range (set as variables,
// or with room_set_view before the room starts) are no fault; the ports set
// right again, the room draws as before.
#include "GameBuilder.h"

#include "common/XServer.h"

namespace {

using namespace e2e;

// The display of the virtual X server, and the size the game starts with.
constexpr int kDisplayW = 1280, kDisplayH = 800;
constexpr int kStartW = 640, kStartH = 480;

struct SizeCase {
    const char* name;
    const char* statement;  // run in a step event
    int width, height;      // the window's size afterwards
    int startW = kStartW, startH = kStartH;  // the game's settings
};

const SizeCase kCases[] = {
    // A size that fits, and one of which only the width is too large.
    {"Fits", "window_set_size(800, 600)", 800, 600},
    {"WidthTooLarge", "window_set_size(2000, 500)", kDisplayW, 500},
    {"Sides30000", "window_set_size(30000, 30000)", kDisplayW, kDisplayH},
    {"Sides32767", "window_set_size(32767, 32767)", kDisplayW, kDisplayH},
    {"Sides32768", "window_set_size(32768, 32768)", kDisplayW, kDisplayH},
    {"Sides40000", "window_set_size(40000, 40000)", kDisplayW, kDisplayH},
    {"Sides100000", "window_set_size(100000, 100000)", kDisplayW, kDisplayH},
    {"LargestInteger", "window_set_size(2147483647, 2147483647)", kDisplayW, kDisplayH},
    // Reals that are no 32-bit integer: no size.
    {"Beyond32Bits", "window_set_size(2147483648, 2147483648)", kStartW, kStartH},
    {"Huge", "window_set_size(power(10, 300), power(10, 300))", kStartW, kStartH},
    {"HugeNegative", "window_set_size(-power(10, 300), -power(10, 300))", kStartW, kStartH},
    {"NotANumber", "var n; n = power(10, 300) * power(10, 300); n -= n; window_set_size(n, n)", kStartW, kStartH},
    {"SmallestInteger", "window_set_size(-2147483648, -2147483648)", kStartW, kStartH},
    // The rectangle takes the same path.
    {"RectangleFits", "window_set_rectangle(0, 0, 800, 600)", 800, 600},
    {"Rectangle40000", "window_set_rectangle(0, 0, 40000, 40000)", kDisplayW, kDisplayH},
    // The window moved far off.
    {"PositionFarAway", "window_set_position(100000, -100000)", kStartW, kStartH},
    // A reset sizes the window to the stored windowed size: the game's own
    // settings' size, here larger than the display (the window was made cut).
    {"SettingsLargerThanDisplayThenReset", "display_reset(0, false)", kDisplayW, kDisplayH, 40000, 40000},
    {"SettingsFitThenReset", "display_reset(0, false)", 1000, 700, 1000, 700},
    // A lower limit above the display does not stretch the window past it.
    {"MinimumFits", "window_set_min_width(700); window_set_min_height(500)", 700, 500},
    {"Minimum40000", "window_set_min_width(40000); window_set_min_height(40000)", kDisplayW, kDisplayH},
};

std::string SizeCaseName(const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; }

void SizeGame(GameBuilder& b, const SizeCase& c)
{
    b.game.general->width = c.startW;
    b.game.general->height = c.startH;
    const std::string statement = c.statement;
    const int a = b.Object("obj_sizer");
    b.On(a, EVENT_CREATE, 0, "f = 0;");
    // The size changes at frame 2; a new size is applied over ten frames and
    // then the device is reset. Frames go on and are presented after it.
    b.On(a, EVENT_STEP, 0, "f += 1; if (f == 2) { " + statement + "; }");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (f == 30) {
            draw_set_colour(c_red);
            draw_rectangle(4, 4, 40, 40, false);
            show_debug_message("window " + string(window_get_width()) + " " + string(window_get_height())
                + " pixel " + string(draw_getpixel(20, 20)));
        }
        if (f == 32) game_end();)");
    const int room = b.Room("rm", std::nullopt);
    b.Place(room, a, 0, 0);
}

class WindowSizeOnDisplay : public ::testing::TestWithParam<SizeCase> {
protected:
    xserver::XServerProcess screen;
};

TEST_P(WindowSizeOnDisplay, IsCutToTheDisplayAndTheGameGoesOn)
{
    const SizeCase& c = GetParam();
    ASSERT_FALSE(screen.name().empty()) << "no virtual X server (Xvfb, from scripts/install-deps)";
    GameBuilder b;
    SizeGame(b, c);
    const RunOutcome r = b.RunInWindow({}, {{"DISPLAY", screen.name()}, {"SDL_VIDEODRIVER", std::nullopt}});
    ASSERT_TRUE(r.finished) << r.output << r.err << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), std::vector<std::string>{"window " + std::to_string(c.width) + " " +
                                                        std::to_string(c.height) + " pixel 255"})
        << r.err << r.log;
    EXPECT_EQ(r.log.find("Reset() Failed"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(WindowSizeE2E, WindowSizeOnDisplay, ::testing::ValuesIn(kCases), SizeCaseName);

struct PortCase {
    const char* name;
    const char* statement;  // run in a step event, views of the room on
};

const PortCase kPortCases[] = {
    {"Fits", "view_xport[0] = 10; view_wport[0] = 190; view_yport[0] = 0; view_hport[0] = 200"},
    {"LargestRightAndBottom",
     "view_xport[0] = 2147483647; view_wport[0] = 2147483647; view_yport[0] = 2147483647; view_hport[0] = 1"},
    {"SmallestLeftAndTop",
     "view_xport[0] = -2147483648; view_wport[0] = -1; view_yport[0] = -2147483648; view_hport[0] = -2"},
    {"HugeReals", "view_xport[0] = power(10, 300); view_wport[0] = -power(10, 300); view_hport[0] = power(10, 300)"},
    {"NotANumber", "var n; n = power(10, 300) * power(10, 300); n -= n; view_xport[0] = n; view_wport[0] = n"},
    {"NextRoomStartsWithThem",
     "room_set_view(rm_next, 0, true, 0, 0, 200, 100, 2147483647, 2147483647, 2147483647, 2147483647, 0, 0, 0, 0, "
     "-1); room_set_view_enabled(rm_next, true); room_goto(rm_next)"},
};

std::string PortCaseName(const ::testing::TestParamInfo<PortCase>& info) { return info.param.name; }

void PortGame(GameBuilder& b, const std::string& statement)
{
    const int a = b.Object("obj_ports", -100, 0, true);
    b.On(a, EVENT_CREATE, 0, "f = 0;");
    b.On(a, EVENT_STEP, 0, "f += 1; if (f == 2) { " + statement + R"(; }
        if (f == 5) { view_xport[0] = 0; view_yport[0] = 0; view_wport[0] = 200; view_hport[0] = 200; })");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (f == 7) {
            draw_set_colour(c_red);
            draw_rectangle(0, 0, 50, 50, false);
            show_debug_message("pixel " + string(draw_getpixel(20, 20)));
        }
        if (f == 8) game_end();)");
    const int room = b.HalfViewRoom("rm");
    b.Place(room, a, 0, 0);
    b.HalfViewRoom("rm_next");
}

class PortSizeFromGame : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortSizeFromGame, TheRoomDrawsOnWithThePortsSetRightAgain)
{
    GameBuilder b;
    PortGame(b, GetParam().statement);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        const RunOutcome r = b.Run(extra);
        ASSERT_TRUE(r.finished) << r.output << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(Lines(r.output), std::vector<std::string>{"pixel 255"}) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizeE2E, PortSizeFromGame, ::testing::ValuesIn(kPortCases), PortCaseName);

} // namespace
