// The end of a run: a process that stops before any game is loaded shuts
// down cleanly, and a game named by -exit, run in the same process once the
// first game has ended, meets the state a fresh process gives it, not what
// the first game left behind (run globals, data structures, buffers,
// instance ids, the random sequence, persistent instances). Sanitizer
// builds also check every one of these runs for leaks at exit.
#include "e2e/GameBuilder.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include "common/TestPaths.h"

namespace {

using namespace runner_e2e;

// Changes everything the second game looks at, then ends the game.
std::vector<uint8_t> FirstGame()
{
    e2e::GameBuilder b;
    int32_t keeper = b.Object("fwl_keeper", -100, 0, true);
    b.On(keeper, EVENT_CREATE, 0, "fwl_mark = 41;");
    b.Room("fwl_first_room",
           "score = 7; lives = 2; health = 10;"
           "ds_map_create(); ds_list_create(); ds_grid_create(3, 3); ds_stack_create();"
           "buffer_create(32, buffer_fixed, 1);"
           "surface_create(8, 8); surface_create(8, 8);"
           "random_set_seed(99);"
           "instance_create(0, 0, fwl_keeper); instance_create(0, 0, fwl_keeper);"
           "show_debug_message(\"first game ends\");"
           "game_end();");
    return BuildGameBytes(b.game);
}

// Prints what it finds, then ends the game.
std::vector<uint8_t> SecondGame()
{
    e2e::GameBuilder b;
    int32_t probe = b.Object("fwl_probe");
    (void)probe;
    b.Room("fwl_second_room",
           "show_debug_message(\"score \" + string(score) + \" lives \" + string(lives) + \" health \" + string(health));"
           "show_debug_message(\"map \" + string(ds_map_create()) + \" list \" + string(ds_list_create())"
           "    + \" grid \" + string(ds_grid_create(2, 2)) + \" stack \" + string(ds_stack_create()));"
           "show_debug_message(\"buffer \" + string(buffer_create(16, buffer_fixed, 1)));"
           "show_debug_message(\"surface \" + string(surface_create(4, 4)));"
           "show_debug_message(\"random \" + string(irandom(1000000)) + \" \" + string(irandom(1000000)));"
           "var made; made = instance_create(0, 0, fwl_probe);"
           "show_debug_message(\"instance \" + string(made) + \" count \" + string(instance_count));"
           "show_debug_message(\"room \" + room_get_name(room));"
           "game_end();");
    return BuildGameBytes(b.game);
}

// The window-showing run (no -headless: a headless run ends the process
// after the first room's creation code, and no second game would follow).
RunOutcome Play(const Folder& folder, std::vector<std::string> args)
{
    args.insert(args.end(), {"-debugoutput", folder.dir + "/debug.log", "-output", folder.dir + "/output.log"});
    return RunProgram(fwtest::RunnerExe(), folder.dir, args);
}

TEST(TeardownEndToEnd, TheExitGameStartsAsInAFreshProcess)
{
    Folder folder;
    const std::string first = folder.Put("first.win", FirstGame());
    const std::string second = folder.Put("second.win", SecondGame());

    // The second game alone, in a process of its own: the reference.
    RunOutcome alone = Play(folder, {"-game", second});
    ASSERT_TRUE(alone.finished) << alone.err;
    ASSERT_EQ(alone.exitCode, 0) << alone.err << alone.log;
    ASSERT_NE(alone.output.find("room fwl_second_room"), std::string::npos) << alone.output;

    RunOutcome both = Play(folder, {"-game", first, "-exit", second});
    ASSERT_TRUE(both.finished) << both.err;
    EXPECT_EQ(both.exitCode, 0) << both.err << both.log;
    EXPECT_EQ(both.output, "first game ends\n" + alone.output) << both.log;
}

// Runs that end before any game is loaded: every table is still empty when
// the shutdown and the exit teardown run over it.
TEST(TeardownEndToEnd, ARunThatStopsBeforeAnyGameEndsCleanly)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the game names are relative to the folder
        int exitCode;
        const char* logLine;
    };
    const Case cases[] = {
        {"missing game file", {"-game", "missing.win"}, 1, "Unable to find game!!: "},
        {"missing game file and exit game", {"-game", "missing.win", "-exit", "missing2.win"}, 1,
         "Unable to find game!!: "},
        {"no game named and none beside the runner", {}, 1, "Unable to find game!!: "},
        {"bad option before anything starts", {"-frames", "x"}, 2, "-frames needs a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        std::vector<std::string> args = {"-headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunOutcome r = Play(folder, args);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.log;
        EXPECT_NE(r.log.find(c.logLine), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Create Window"), std::string::npos) << r.log;
    }
}

} // namespace
