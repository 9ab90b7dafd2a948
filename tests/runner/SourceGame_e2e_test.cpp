// A game whose events and room code are source text, compiled by the runner
// at load and run headless: events in their order, with the values the code
// computes.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace runner_e2e;

TEST(SourceGameEndToEnd, EventCodeCompiledFromTextRunsInOrder)
{
    Folder folder;
    fwpack::Game g;
    g.general->roomOrder = {0};
    fwpack::Object hero;
    hero.name = "obj_hero";
    fwpack::ObjectEvent create;
    create.type = EVENT_CREATE;
    // Each hero's hp is three times its x, so the instance at x 10 prints "create 30 100001" and
    // the one at x 20 prints "create 60 100002".
    create.code.source = "hp = 3 * x; show_debug_message(\"create \" + string(hp) + \" \" + string(id));";
    hero.events.push_back(create);
    g.objects.push_back(hero);
    fwpack::Room room;
    room.name = "rm_start";
    // The room code walks every obj_hero and adds up hp, giving 30 + 60 = 90.
    room.code.source = "var n; n = 0; with (obj_hero) n += hp; show_debug_message(\"room code \" + string(n));";
    fwpack::RoomInstance a;
    a.x = 10;
    a.id = 100001;
    a.code.source = "show_debug_message(\"instance code \" + string(x));";
    fwpack::RoomInstance b = a;
    b.x = 20;
    b.id = 100002;
    // The copy of a would otherwise carry a's instance code, so clearing it leaves only one
    // "instance code" line in the output.
    b.code.source.reset();
    room.instances = {a, b};
    g.rooms.push_back(room);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    std::string game = folder.Put("game.win", bytes);
    RunOutcome r = RunGame(folder.dir, game);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    size_t create1 = r.output.find("create 30 100001"), code1 = r.output.find("instance code 10"),
           create2 = r.output.find("create 60 100002"), roomCode = r.output.find("room code 90");
    ASSERT_NE(create1, std::string::npos) << r.output;
    ASSERT_NE(code1, std::string::npos) << r.output;
    ASSERT_NE(create2, std::string::npos) << r.output;
    ASSERT_NE(roomCode, std::string::npos) << r.output;
    // An instance's own code must run right after its create event and before the next instance is
    // created, and the room code only after both instances exist.
    EXPECT_LT(create1, code1);
    EXPECT_LT(code1, create2);
    EXPECT_LT(create2, roomCode);
}

} // namespace
