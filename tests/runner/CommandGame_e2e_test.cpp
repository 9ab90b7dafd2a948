// Games whose code is source text, run headless by the runner: instance
// create, change and destroy with their events, the counts that follow, and
// shape collisions with solid and non-solid instances, all from the room's
// creation code (a headless run ends right after it).
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

fwpack::ObjectEvent Event(uint32_t type, const std::string& source)
{
    fwpack::ObjectEvent e;
    e.type = type;
    e.code.source = source;
    return e;
}

fwpack::Object MakeObject(const std::string& name, bool solid, std::vector<fwpack::ObjectEvent> events)
{
    fwpack::Object o;
    o.name = name;
    o.solid = solid;
    o.events = std::move(events);
    return o;
}

// Runs a one-room game with these objects, instances and room code; gives
// what the scripts printed.
std::string Play(std::vector<fwpack::Object> objects, std::vector<fwpack::RoomInstance> instances,
                 const std::string& roomCode)
{
    Folder folder;
    fwpack::Game g;
    g.general->roomOrder = {0};
    g.objects = std::move(objects);
    fwpack::Room room;
    room.name = "rm_start";
    room.code.source = roomCode;
    room.instances = std::move(instances);
    g.rooms.push_back(room);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    std::string game = folder.Put("game.win", bytes);
    RunOutcome r = RunGame(folder.dir, game);
    EXPECT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    return r.output;
}

TEST(CommandGameEndToEnd, CreateChangeAndDestroyRunTheirEvents)
{
    std::string out = Play(
        {MakeObject("obj_a", false,
                    {Event(EVENT_CREATE, "show_debug_message(\"create a \" + string(x));"),
                     Event(EVENT_DESTROY, "show_debug_message(\"destroy a\");")}),
         MakeObject("obj_b", false,
                    {Event(EVENT_CREATE, "show_debug_message(\"create b\");"),
                     Event(EVENT_DESTROY, "show_debug_message(\"destroy b\");")})},
        {},
        "var i; i = instance_create(7, 8, obj_a);"
        "show_debug_message(\"made \" + string(i >= 100000));"
        "with (i) instance_change(obj_a, true);"
        // Until the stage ends the instance is still listed under its old
        // object, and waits on the changed list under its new one.
        "with (i) instance_change(obj_b, false);"
        "show_debug_message(\"counts \" + string(instance_number(obj_a)) + \" \" + string(instance_number(obj_b)));"
        "with (i) instance_change(obj_a, true);"
        "with (i) { instance_destroy(); instance_destroy(); }"
        "show_debug_message(\"exists \" + string(instance_exists(i)));"
        "show_debug_message(\"missing \" + string(instance_create(0, 0, 55)));");
    const char* expected[] = {"create a 7", "made 1", "counts 1 1", "destroy b", "create a 7", "destroy a",
                              "exists 0", "missing -1"};
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
        at = found + 1;
    }
    // Changing into its own object and the second destroy ran no event.
    EXPECT_EQ(out.find("destroy", out.find("destroy a") + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("create b"), std::string::npos) << out;
}

TEST(CommandGameEndToEnd, ShapeCollisionsWithSolidAndNonSolidInstances)
{
    fwpack::RoomInstance wall;
    wall.object = 0;
    wall.x = 100;
    wall.y = 100;
    wall.id = 100001;
    fwpack::RoomInstance marker = wall;
    marker.object = 1;
    marker.x = 300;
    marker.id = 100002;
    std::string out = Play(
        {MakeObject("obj_wall", true, {}), MakeObject("obj_marker", false, {})}, {wall, marker},
        "show_debug_message(\"rect \" + string(collision_rectangle(90, 90, 110, 110, obj_wall, false, false)));"
        "show_debug_message(\"rect all \" + string(collision_rectangle(250, 90, 310, 110, all, false, false)));"
        "show_debug_message(\"rect none \" + string(collision_rectangle(0, 0, 50, 50, all, false, false)));"
        "show_debug_message(\"line \" + string(collision_line(0, 0, 200, 200, obj_wall, false, false)));"
        "show_debug_message(\"circle \" + string(collision_circle(300, 105, 6, obj_marker, false, false)));"
        "show_debug_message(\"nearest \" + string(instance_nearest(280, 100, all)));"
        "show_debug_message(\"furthest \" + string(instance_furthest(280, 100, all)));"
        "show_debug_message(\"find \" + string(instance_find(all, 1)));");
    const char* expected[] = {"rect 100001", "rect all 100002", "rect none -4", "line 100001", "circle 100002",
                              "nearest 100002", "furthest 100001", "find 100002"};
    for (const char* line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

} // namespace
