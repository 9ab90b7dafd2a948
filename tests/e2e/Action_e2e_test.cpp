// Drag-and-drop actions inside running games: the relative flag's life
// within one event, motion and creation relative to the instance, alarms,
// lives with the no-more-lives event, comparisons and sprite transforms;
// the legacy sound actions' messages for a missing sound, the cursor action
// and the message action's line breaks.
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

namespace {

using namespace e2e;


// A game of one room whose instances run their create events, then the
// room's creation code ends the run.
int32_t OneRoom(GameBuilder& b) { return b.Room("rm", R"(show_debug_message("done");)"); }

// Each entry gives a case's name, the code that builds its game and the debug lines the run must
// print, in order; the trailing "done" comes from OneRoom's creation code, so every earlier line
// was printed by instances before the room's code ran.
const GameCase kActions[] = {
    {"RelativeLastsUntilTheEndOfItsEvent",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // The create event sets the relative flag and then calls user event 0: "user 0" shows the
         // flag does not pass into the nested event, while "back 1" shows it is still set in the
         // caller when the nested event returns.
         b.On(o, EVENT_CREATE, 0, R"(
             show_debug_message("start " + string(argument_relative));
             action_set_relative(1);
             event_user(0);
             show_debug_message("back " + string(argument_relative));)");
         b.On(o, EVENT_OTHER, ev_user0, R"(show_debug_message("user " + string(argument_relative));)");
         int32_t r = OneRoom(b);
         b.Place(r, o);
         // A second instance is placed so that its "start 0" shows the flag set during the first
         // instance's event does not carry into the next event.
         b.Place(r, o);
     },
     {"start 0", "user 0", "back 1", "start 0", "user 0", "back 1", "done"}},
    {"MoveChoosesFromTheDirectionText",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // Traced against the expected lines: "000010000" leaves direction and speed at 0 0; the
         // all-zero text changes nothing, so speed stays 3; "000001000" gives direction 0 at speed
         // 4; "100000000" gives 225; the relative hspeed action adds 2 to 3, giving 5.
         b.On(o, EVENT_CREATE, 0, R"(
             speed = 3; direction = 90;
             action_move("000010000", 5);
             show_debug_message(string(direction) + " " + string(speed));
             speed = 3;
             action_move("000000000", 5);
             show_debug_message(string(speed));
             action_move("000001000", 4);
             show_debug_message(string(direction) + " " + string(speed));
             action_move("100000000", 2);
             show_debug_message(string(direction));
             hspeed = 3;
             action_set_relative(1);
             action_set_hspeed(2);
             show_debug_message(string(hspeed));)");
         b.Place(OneRoom(b), o);
     },
     {"0 0", "3", "0 4", "225", "5", "done"}},
    {"CreatedInstancesRunTheirCreateEventAtOnceRelativeToSelf",
     [](GameBuilder& b) {
         int32_t a = b.Object("obj_a");
         int32_t c = b.Object("obj_b");
         // Relative to the instance placed at (100, 50), (10, 20) creates obj_b at (110, 70); its
         // line comes before "after", so a created instance's create event runs at once. The
         // random creation with -1 for every object prints nothing. The absolute motion creation
         // at speed 4 toward 180 reads back hspeed -4.
         b.On(a, EVENT_CREATE, 0, R"(
             action_set_relative(1);
             action_create_object(obj_b, 10, 20);
             show_debug_message("after");
             action_create_object_random(-1, -1, -1, -1, 0, 0);
             action_set_relative(0);
             action_create_object_motion(obj_b, 1, 2, 4, 180);)");
         b.On(c, EVENT_CREATE, 0, R"(show_debug_message("b " + string(x) + " " + string(y) + " " + string(hspeed));)");
         // The instance is placed at (100, 50), the origin the relative creation above adds to.
         b.Place(OneRoom(b), a, 100, 50);
     },
     {"b 110 70 0", "after", "b 1 2 -4", "done"}},
    {"AlarmsAndTimelines",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // The relative alarm adds: 10, then 10 + 5 = 15. Setting the timeline leaves it stopped
         // at position 3; stopping it resets the position to 0.
         b.On(o, EVENT_CREATE, 0, R"(
             action_set_relative(1);
             action_set_alarm(10, 0);
             show_debug_message(string(alarm[0]));
             action_set_alarm(5, 0);
             show_debug_message(string(alarm[0]));
             action_set_relative(0);
             action_timeline_set(0, 3, 1, 0);
             show_debug_message(string(timeline_index) + " " + string(timeline_position) + " " + string(timeline_running));
             action_timeline_start();
             show_debug_message(string(timeline_running));
             action_timeline_stop();
             show_debug_message(string(timeline_running) + " " + string(timeline_position));)");
         // A timeline is added so that action_timeline_set has one to name; none of this case's
         // expected lines come from it.
         b.TimeLine("tl", {{5, "x = 1;"}});
         b.Place(OneRoom(b), o);
     },
     {"10", "15", "0 3 0", "1", "0 0", "done"}},
    {"LivesRunOutOnce",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // Lives go from 3 to 0 and the no-more-lives event runs before the next line prints;
         // going on to -1 prints no second "no more lives", so the event runs only once. The score
         // set to 12.5 reads back as 12.
         b.On(o, EVENT_CREATE, 0, R"(
             lives = 3;
             action_set_relative(1);
             action_set_life(-3);
             show_debug_message(string(lives));
             action_set_life(-1);
             show_debug_message(string(lives));
             action_set_relative(0);
             action_set_score(12.5);
             show_debug_message(string(score) + " " + string(action_if_score(12, 2)) + " " + string(action_if_life(-1, 0)));)");
         b.On(o, EVENT_OTHER, ev_no_more_lives, R"(show_debug_message("no more lives");)");
         b.Place(OneRoom(b), o);
     },
     {"no more lives", "0", "-1", "12 0 1", "done"}},
    {"TestsAnswerOneOrZero",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // With x = 32 and y = 17, aligning to 16 horizontally gives 1 but to 16 on both axes
         // gives 0, since 17 is not a multiple of 16. action_if answers with its own argument, so
         // "text" is printed.
         b.On(o, EVENT_CREATE, 0, R"(
             show_debug_message(string(action_if_variable("abc", "abd", 1)) + string(action_if_variable("abc", "abc", 0))
                 + string(action_if_variable(2, 3, 2)) + string(action_if_variable(3, 3, 4)));
             show_debug_message(string(action_if_dice(1)) + string(action_if_dice(0.5)));
             show_debug_message(string(action_if_number(obj, 1, 5)) + string(action_if_number(obj, 2, 1)));
             x = 32; y = 17;
             show_debug_message(string(action_if_aligned(16, 0)) + string(action_if_aligned(16, 16)));
             show_debug_message(action_if("text"));)");
         b.Place(OneRoom(b), o);
     },
     {"1101", "11", "11", "10", "text", "done"}},
    {"SpriteTransformMirrors",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // The alpha set to 0.5 is printed as "0.50", and the expected lines show how each mirror
         // value changes the signs of the two scales.
         b.On(o, EVENT_CREATE, 0, R"(
             action_sprite_transform(2, 1, 30, 1);
             show_debug_message(string(image_xscale) + " " + string(image_yscale) + " " + string(image_angle));
             action_sprite_transform(2, 3, 0, 3);
             show_debug_message(string(image_xscale) + " " + string(image_yscale));
             action_sprite_transform(2, 3, 0, 7);
             show_debug_message(string(image_xscale) + " " + string(image_yscale));
             action_sprite_colour(255, 0.5);
             show_debug_message(string(image_blend) + " " + string(image_alpha));)");
         b.Place(OneRoom(b), o);
     },
     {"-2 1 30", "-2 -3", "2 3", "255 0.50", "done"}},
    {"WrapFollowsTheMotionOnly",
     [](GameBuilder& b) {
         int32_t o = b.Object("obj");
         // Only a moving axis wraps: x = -5 with hspeed -1 wraps to 635 while y stays -5 because
         // vspeed is 0; x = 700 with hspeed 0 is left alone; y = 500 with vspeed 2 wraps to 20.
         b.On(o, EVENT_CREATE, 0, R"(
             x = -5; y = -5; hspeed = -1; vspeed = 0;
             action_wrap(5);
             show_debug_message(string(x) + " " + string(y));
             x = 700; hspeed = 0;
             action_wrap(0);
             show_debug_message(string(x));
             y = 500; vspeed = 2;
             action_wrap(2);
             show_debug_message(string(y));)");
         b.Place(OneRoom(b), o);
     },
     {"635 -5", "700", "20", "done"}},
};

class Actions : public ::testing::TestWithParam<GameCase> {};
// Each kActions entry becomes one test of its own, built and checked by RunCase.
TEST_P(Actions, Run) { RunCase(GetParam()); }

TEST(ActionsE2E, SoundCursorAndMessageActionsDoWhatThePlayerSees)
{
    GameBuilder b;
    // No sound 7 is given to the game, so both sound actions act on a missing sound.
    b.Room("rm", R"(
        action_sound(7, 0);
        show_debug_message("after play");
        action_end_sound(7);
        show_debug_message("after stop");
        action_set_cursor(3, 1);
        show_debug_message("cursor " + string(cursor_sprite));
        action_message("one\#two#three");
        action_message(3);
        show_debug_message("done");)");
    RunOutcome r = b.Run();
    // The run must end by itself; output and standard error are shown when it does not.
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::string& o = r.output;
    // Each missing sound is reported with its action's message, and the
    // code goes on.
    size_t play = o.find("Trying to play non-existing sound.\n");
    size_t stop = o.find("Trying to stop non-existing sound.\n");
    ASSERT_NE(play, std::string::npos) << o;
    ASSERT_NE(stop, std::string::npos) << o;
    EXPECT_LT(play, o.find("after play")) << o;
    EXPECT_LT(o.find("after play"), stop) << o;
    // Only each action's own message may appear, not the generic one.
    EXPECT_EQ(o.find("Sound does not exist."), std::string::npos) << o;
    EXPECT_NE(o.find("cursor 3\n"), std::string::npos) << o;
    EXPECT_NE(o.find("done\n"), std::string::npos) << o;
    // The message boxes (written to standard error without a display): an
    // escaped "#" stays a "#", a plain one breaks the line; a real in its
    // three-digit exponent form.
    EXPECT_NE(r.err.find("one#two\nthree\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3.000000e+000\n"), std::string::npos) << r.err;
}
// The health bar's colour field picks the bar's low, middle and high
// colours: 0 from red through yellow to lime at full health, 1 from black
// through gray to white, 2 to 17 one colour each, any other value black.
// Each row gives the colour seen at health 100, 50 and 10 (a fifth of the
// way from the low to the middle colour); the back colour field's white is
// seen beyond the bar.
struct HealthBarRow {
    // The value passed as the last argument of action_draw_health.
    int field;
    int64_t at100, at50, at10; // 0xBBGGRR
};
// Field 1 at health 10 goes a fifth of the way from black to 0x80 gray: 128 / 5 = 25.6, about 0x1A
// in each channel; field 0 goes a fifth of the way from red to yellow, so green is 255 / 5 = 51 =
// 0x33.
const HealthBarRow kHealthBars[] = {
    {0, 0x00FF00, 0x00FFFF, 0x0033FF},  {1, 0xFFFFFF, 0x808080, 0x1A1A1A},  {2, 0x000000, 0x000000, 0x000000},
    {3, 0x808080, 0x808080, 0x808080},  {4, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0},  {5, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {6, 0x000080, 0x000080, 0x000080},  {7, 0x008000, 0x008000, 0x008000},  {8, 0x008080, 0x008080, 0x008080},
    {9, 0x800000, 0x800000, 0x800000},  {10, 0x800080, 0x800080, 0x800080}, {11, 0x808000, 0x808000, 0x808000},
    {12, 0x0000FF, 0x0000FF, 0x0000FF}, {13, 0x00FF00, 0x00FF00, 0x00FF00}, {14, 0x00FFFF, 0x00FFFF, 0x00FFFF},
    {15, 0xFF0000, 0xFF0000, 0xFF0000}, {16, 0xFF00FF, 0xFF00FF, 0xFF00FF}, {17, 0xFFFF00, 0xFFFF00, 0xFFFF00},
    {18, 0x000000, 0x000000, 0x000000}, {-1, 0x000000, 0x000000, 0x000000},
};

// Compares the three 8-bit channels separately, so 0x1A1A1A and 0x191B1A match at a tolerance of 2
// while a single channel off by 3 fails.
bool ChannelsNear(int64_t got, int64_t want, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs((int)((got >> (8 * k)) & 0xFF) - (int)((want >> (8 * k)) & 0xFF)) > tolerance) return false;
    return true;
}

// Each row is drawn at three healths by action_draw_health and, beside it,
// by draw_healthbar with the row's colour as both of its colours: the two
// must show the same pixels, in the bar and beyond it.
TEST(ActionsE2E, HealthBarColoursFollowTheBarColourField)
{
    const int healths[] = {100, 50, 10};
    const int boxWidth = 60, rowHeight = 10;
    std::string draw;
    struct Probe {
        int x, y;
        int64_t want;
    };
    std::vector<Probe> probes;
    for (size_t i = 0; i < std::size(kHealthBars); ++i) {
        const HealthBarRow& row = kHealthBars[i];
        // Row i spans y1 = 10i + 1 to y2 = 10i + 8, so each bar stays inside its own 10-pixel band
        // and p.y / rowHeight recovers the row.
        const int y1 = (int)i * rowHeight + 1, y2 = y1 + rowHeight - 3;
        for (int h = 0; h < 3; ++h) {
            const int64_t colour = h == 0 ? row.at100 : h == 1 ? row.at50 : row.at10;
            // For h = 0, 1 and 2, ax is 1, 129 and 257, and each draw_healthbar box starts 64
            // further right; the last box ends at 321 + 60 = 381, inside the 384-wide surface.
            const int ax = h * 2 * (boxWidth + 4) + 1, rx = ax + boxWidth + 4;
            const std::string ys = std::to_string(y1) + ", ", ye = std::to_string(y2) + ", ";
            // draw_healthbar gets the row's colour as both its colours, so its filled part is one
            // flat colour that the action's bar must match.
            draw += "health = " + std::to_string(healths[h]) + ";\n"
                    "action_draw_health(" + std::to_string(ax) + ", " + ys + std::to_string(ax + boxWidth) + ", " + ye +
                    "4, " + std::to_string(row.field) + ");\n"
                    "draw_healthbar(" + std::to_string(rx) + ", " + ys + std::to_string(rx + boxWidth) + ", " + ye +
                    std::to_string(healths[h]) + ", c_white, " + std::to_string(colour) + ", " +
                    std::to_string(colour) + ", 0, true, true);\n";
            // barMiddle is the middle of the filled part and beyond the middle of the empty part:
            // at health 50 the bar fills 30 of 60 pixels, barMiddle is 15 and beyond is 45.
            const int barMiddle = boxWidth * healths[h] / 200, beyond = boxWidth * (healths[h] + 100) / 200;
            const int py = (y1 + y2) / 2;
            for (int x0 : {ax, rx}) {
                probes.push_back({x0 + barMiddle, py, colour});
                // At full health the bar fills the whole box, so no pixel beyond it is probed.
                if (healths[h] < 100) probes.push_back({x0 + beyond, py, 0xFFFFFF});
            }
        }
    }
    std::string print;
    for (const Probe& p : probes)
        print += "show_debug_message(\"p " + std::to_string(p.x) + " " + std::to_string(p.y) +
                 " \" + string(surface_getpixel(surf, " + std::to_string(p.x) + ", " + std::to_string(p.y) + ")));\n";

    GameBuilder b;
    const int o = b.Object("obj_bars");
    // Drawing goes into a surface cleared to opaque black; it is read back pixel by pixel after
    // the target is reset, and the game ends in its first draw event.
    b.On(o, EVENT_DRAW, ev_draw_normal,
         "surf = surface_create(384, " + std::to_string((int)std::size(kHealthBars) * rowHeight) + ");\n"
         "surface_set_target(surf);\n"
         "draw_clear_alpha(c_black, 1);\n" + draw + "surface_reset_target();\n" + print +
         "show_debug_message(\"done\");\ngame_end();\n");
    b.Place(b.Room("rm", std::nullopt), o);
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::map<std::pair<int, int>, int64_t> got;
    for (const std::string& line : Lines(r.output)) {
        int x, y;
        long long value;
        // Lines not in the "p x y value" form, such as "done", are skipped.
        if (std::sscanf(line.c_str(), "p %d %d %lld", &x, &y, &value) == 3) got[{x, y}] = value;
    }
    // Every probe has its own position, so equal counts mean each probe was read back exactly
    // once.
    ASSERT_EQ(got.size(), probes.size()) << r.output;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        // Each channel may differ by up to 2 from the expected colour.
        EXPECT_TRUE(ChannelsNear(got[{p.x, p.y}], p.want, 2))
            << "bar field " << kHealthBars[p.y / rowHeight].field << " at " << p.x << "," << p.y << " got " << std::hex
            << got[{p.x, p.y}] << " want " << p.want;
    }
}
// CaseName turns each entry's name into its test's name.
INSTANTIATE_TEST_SUITE_P(Games, Actions, ::testing::ValuesIn(kActions), CaseName);

} // namespace
