// The event built-ins and the lives/health events in a game whose event code
// is source text, run headless by the runner: what each call runs, with which
// self and event values, in which order.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

fwpack::ObjectEvent Event(uint32_t type, int32_t subtype, const std::string& source)
{
    fwpack::ObjectEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    return e;
}

// The lines a run printed, in order.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(EventBuiltinsEndToEnd, EventsRunThroughTheBuiltInsAndTheLivesAndHealthVariables)
{
    const std::string show = "show_debug_message(";
    const std::string who = " + \" \" + string(object_index) + \" \" + string(event_type) + \".\" + string(event_number))";
    fwpack::Game g;
    g.general->roomOrder = {0};
    g.objects.resize(3);
    // 0 obj_base: the parent, with a create event and user event 0.
    g.objects[0].name = "obj_base";
    g.objects[0].events = {
        Event(EVENT_CREATE, 0, show + "\"base create\"" + who + "; event_inherited();"),
        Event(EVENT_OTHER, ev_user0, show + "\"base user0\"" + who + ";"),
        Event(EVENT_OTHER, ev_no_more_lives, show + "\"no more lives\"" + who + ";"),
        Event(EVENT_OTHER, ev_no_more_health, show + "\"no more health\"" + who + ";"),
    };
    // 1 obj_child of obj_base: its create event drives the others.
    g.objects[1].name = "obj_child";
    g.objects[1].parent = 0;
    g.objects[1].events = {
        Event(EVENT_CREATE, 0,
              show + "\"child create\"" + who + ";" +
                  "event_inherited();"
                  "event_user(0);"
                  "event_perform(ev_other, ev_user1);"
                  "event_perform(ev_alarm, 4);"
                  "event_perform_object(obj_other, ev_other, ev_user2);" +
                  show + "\"back\"" + who + ";"),
        Event(EVENT_OTHER, ev_user1, show + "\"child user1\"" + who + ";"),
        Event(EVENT_ALARM, 4, show + "\"child alarm\"" + who + ";"),
    };
    // 2 obj_other: never placed; its handler runs for the child.
    g.objects[2].name = "obj_other";
    g.objects[2].events = {Event(EVENT_OTHER, ev_user2, show + "\"other user2\"" + who + ";")};
    fwpack::Room room;
    room.name = "rm_start";
    room.code.source = "lives = 2; lives = 0; lives = -1; health = 0.5; health = 0; health = 0;" + show +
                       "\"lives \" + string(lives) + \" health \" + string(health));";
    fwpack::RoomInstance child;
    child.object = 1;
    child.id = 100001;
    room.instances = {child};
    g.rooms.push_back(room);

    Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // Every handler sees the child as self (object_index 1) and its own
    // event; the holder differs.
    std::vector<std::string> expected = {
        "child create 1 0.0",
        "base create 1 0.0",   // event_inherited: the parent's create
        "base user0 1 7.10",   // event_user(0): other event 10, found on the parent
        "child user1 1 7.11",
        "child alarm 1 2.4",
        "other user2 1 7.12",  // another object's handler with the child as self
        "back 1 0.0",          // the create event's values again
        "no more lives 1 7.6",     // lives 2 -> 0 only
        "no more health 1 7.9",    // health 0.5 -> 0 only
        "lives -1 health 0",
    };
    EXPECT_EQ(Lines(r.output), expected) << r.log;
}

} // namespace
