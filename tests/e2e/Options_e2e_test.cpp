// Options and settings of a game that take effect in the running game: the
// options chunk's skip-while-inactive flag against the window's focus, the
// display's antialiasing levels.
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace e2e;

constexpr uint64_t kSkipWhileInactive = 0x8000;

// An offscreen window never has the focus: with the option on, the step
// stops after the input stage and no event of the step runs; without it,
// every frame steps. The run ends after the frames -frames asks for.
TEST(OptionsE2E, SkipWhileInactiveStopsTheStepOfAWindowWithoutFocus)
{
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip while inactive" : "always step");
        GameBuilder b;
        if (skip) b.game.options->flags |= kSkipWhileInactive;
        const int a = b.Object("obj_fwl_stepper");
        b.On(a, EVENT_CREATE, 0, R"(show_debug_message("created, focus " + string(window_has_focus()));)");
        b.On(a, EVENT_STEP, ev_step_begin, R"(show_debug_message("begin step");)");
        b.On(a, EVENT_DRAW, ev_draw_normal, R"(show_debug_message("draw");)");
        const int room = b.Room("room_fwl_steps", std::nullopt);
        b.Place(room, a);
        runner_e2e::Folder folder;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
        RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes), {"-frames", "3"});
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.exitCode, 0) << r.log;
        std::vector<std::string> expected = {"created, focus 0"};
        if (!skip)
            for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"begin step", "draw"});
        EXPECT_EQ(Lines(r.output), expected) << r.output;
    }
}

// display_aa in a game: the antialiasing levels as bits, only 2, 4, 8 and
// 16 among them.
// The game's constants of the options chunk reach its code by their names
// with the blanks and control characters around name and value cut off: a
// text in quotes, a number, and another constant's name.
TEST(OptionsE2E, TheGamesConstantsAreNamedWithoutTheBlanksAroundThem)
{
    GameBuilder b;
    b.game.options->constants = {{std::string(" \tGREETING\r\n"), std::string("  \"hello there\"\t")},
                                 {std::string("LIVES "), std::string("\t3 ")},
                                 {std::string("\x01START_LIVES"), std::string(" LIVES\n")}};
    const int a = b.Object("obj_fwl_constants");
    b.On(a, EVENT_CREATE, 0, R"(
        show_debug_message(GREETING + "|" + string(LIVES + 1) + "|" + string(START_LIVES));
        game_end();
    )");
    const int room = b.Room("room_fwl_constants", std::nullopt);
    b.Place(room, a);
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.output, "hello there|4|3\n") << r.err << r.log;
}

TEST(OptionsE2E, DisplayAaHoldsOnlyTheSampleCountBits)
{
    GameBuilder b;
    b.Room("room_fwl_aa", std::string(R"(show_debug_message("aa " + string(display_aa));)"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 1u) << r.output;
    ASSERT_EQ(lines[0].rfind("aa ", 0), 0u) << r.output;
    const long aa = std::strtol(lines[0].c_str() + 3, nullptr, 10);
    EXPECT_EQ(aa & ~30L, 0) << aa;
}

} // namespace
