// Games whose event code is source text, run headless, that move instances
// with the motion built-ins: following a path from the data file and one
// built at run time, stepping with the linear planner, and walking the way a
// grid search found. Each game prints positions from its step events and
// ends by going to a last room whose creation code ends a headless run.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

// A game of one object with the given create and step code, one instance of
// it at (x, y) in the first room, and a second room that ends the run.
fwpack::Game MotionGame(const std::string& create, const std::string& step, int32_t x, int32_t y)
{
    fwpack::Game g;
    g.general->roomOrder = {0, 1};
    fwpack::Object mover;
    mover.name = "obj_mover";
    fwpack::ObjectEvent c;
    c.type = EVENT_CREATE;
    c.code.source = create;
    fwpack::ObjectEvent s;
    s.type = EVENT_STEP;
    s.code.source = step;
    mover.events = {c, s};
    g.objects.push_back(mover);
    fwpack::Room first;
    first.name = "rm_play";
    fwpack::RoomInstance inst;
    inst.x = x;
    inst.y = y;
    inst.object = 0;
    first.instances = {inst};
    fwpack::Room last;
    last.name = "rm_end";
    last.code.source = "show_debug_message(\"end\");";
    g.rooms = {first, last};
    return g;
}

// The lines the game printed, up to "end" (which must be there).
std::vector<std::string> PrintedLines(const fwpack::Game& g)
{
    Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", bytes));
    EXPECT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    bool ended = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "end") {
            ended = true;
            break;
        }
        lines.push_back(line);
    }
    EXPECT_TRUE(ended) << r.output << r.log;
    return lines;
}

TEST(MotionGameEndToEnd, InstancesFollowAPathFromTheDataFileAndOneBuiltAtRunTime)
{
    // Path 0 from the data file, followed from its start (absolute) at 25
    // pixels a step; then a path made by the script, followed relative to
    // where the instance stands, at 40 a step.
    fwpack::Game g = MotionGame(
        "path_start(0, 25, 0, 1); leg = 0;",
        "show_debug_message(string(leg) + \": \" + string(x) + \",\" + string(y));"
        "if (path_index == -1) {"
        "  if (leg == 1) room = 1;"
        "  else { leg = 1; p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 0, 80, 100);"
        "         path_set_closed(p, 0); path_start(p, 40, 0, 0); }"
        "}",
        0, 0);
    fwpack::Path path;
    path.name = "pth_line";
    path.closed = 0;
    path.points = {{100, 100, 100}, {200, 100, 100}};
    g.paths = {path};
    g.writePaths = true;
    EXPECT_EQ(PrintedLines(g), (std::vector<std::string>{"0: 100,100", "0: 125,100", "0: 150,100", "0: 175,100", "0: 200,100",
                                                 "1: 200,140", "1: 200,180"}));
}

TEST(MotionGameEndToEnd, LinearStepsPrintTheirPositionsUntilTheGoal)
{
    fwpack::Game g = MotionGame("", "r = mp_linear_step(30, 40, 20, 0);"
                                    "show_debug_message(string(x) + \",\" + string(y) + \" \" + string(r));"
                                    "if (r) room = 1;",
                                0, 0);
    // 50 pixels to go in steps of 20 along (0.6, 0.8).
    EXPECT_EQ(PrintedLines(g), (std::vector<std::string>{"12,16 0", "24,32 0", "30,40 1"}));
}

TEST(MotionGameEndToEnd, AnInstanceWalksTheWayAGridSearchFound)
{
    // A 4 x 3 grid of 16-pixel cells with the two middle columns blocked in
    // the top two rows: the way from the top-left cell to the top-right one
    // goes down and round through the bottom row.
    fwpack::Game g = MotionGame(
        "grid = mp_grid_create(0, 0, 4, 3, 16, 16); mp_grid_add_rectangle(grid, 16, 0, 47, 31);"
        "p = path_add(); found = mp_grid_path(grid, p, 8, 8, 56, 8, 0);"
        "show_debug_message(string(found) + \" \" + string(path_get_number(p)));"
        "path_start(p, 16, 0, 1);",
        "show_debug_message(string(x) + \",\" + string(y)); if (path_index == -1) room = 1;", 8, 8);
    EXPECT_EQ(PrintedLines(g), (std::vector<std::string>{"1 8", "8,8", "8,24", "8,40", "24,40", "40,40", "56,40", "56,24",
                                                 "56,8"}));
}

} // namespace
