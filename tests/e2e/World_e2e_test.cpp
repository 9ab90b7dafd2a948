// The world of a running game, end to end: events found through the parent
// chain, the defaults of a new instance, the order of the room's instance
// list, the order of everything that happens when a room is entered, and
// persistent instances and rooms across room changes. Each row is one small
// game whose scripts print what they see.
#include "GameBuilder.h"

#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace e2e;

// A room whose creation code prints "done": entering it ends a headless run.
int32_t EndRoom(GameBuilder& b) { return b.Room("rm_end", "show_debug_message(\"done\");"); }

// ---------------------------------------------------------------------------
// Events through the parent chain and the event values the code sees.

const GameCase kInheritance[] = {
    {"ChildWithoutEventRunsParents",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int c = b.Object("obj_c", a);
         b.On(a, EVENT_CREATE, 0, R"(show_debug_message("a create " + string(object_index) + " " + string(event_object));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, c);
     },
     {"a create 1 0", "room"}},
    {"ChildEventHidesParents",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int c = b.Object("obj_c", a);
         b.On(a, EVENT_CREATE, 0, R"(show_debug_message("a create");)");
         b.On(c, EVENT_CREATE, 0, R"(show_debug_message("c create " + string(event_object));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, c);
         b.Place(r, a);
     },
     {"c create 1", "a create", "room"}},
    {"GrandchildInheritsPastAMiddleWithoutTheEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int m = b.Object("obj_m", a);
         int g = b.Object("obj_g", m);
         b.On(a, EVENT_CREATE, 0, R"(show_debug_message("a create " + string(object_index) + " " + string(event_object));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, g);
     },
     {"a create 2 0", "room"}},
    {"EventInheritedRunsTheParentsHandlerAndRestoresTheEventValues",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int c = b.Object("obj_c", a);
         b.On(a, EVENT_CREATE, 0,
              R"(show_debug_message("a " + string(event_object) + " " + string(event_type) + " " + string(event_number));)");
         b.On(c, EVENT_CREATE, 0, R"(
             show_debug_message("c before " + string(event_object));
             event_inherited();
             show_debug_message("c after " + string(event_object) + " " + string(event_type));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, c);
     },
     {"c before 1", "a 0 0 0", "c after 1 0", "room"}},
    {"EventInheritedReachesTheGrandparentPastAMiddleWithoutTheEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int m = b.Object("obj_m", a);
         int g = b.Object("obj_g", m);
         b.On(a, EVENT_OTHER, ev_user0 + 1, R"(show_debug_message("a user " + string(event_number) + " " + string(event_object));)");
         b.On(g, EVENT_OTHER, ev_user0 + 1, R"(show_debug_message("g user"); event_inherited();)");
         b.On(g, EVENT_CREATE, 0, "event_user(1);");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, g);
     },
     {"g user", "a user 11 0", "room"}},
    {"EventInheritedWithoutParentDoesNothing",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(show_debug_message("before"); event_inherited(); show_debug_message("after");)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, a);
     },
     {"before", "after", "room"}},
    {"UserEventInheritedFromTheParent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int c = b.Object("obj_c", a);
         b.On(a, EVENT_OTHER, ev_user0 + 2,
              R"(show_debug_message("user " + string(event_type) + " " + string(event_number) + " " + string(event_object) + " " + string(object_index));)");
         b.On(c, EVENT_CREATE, 0, R"(event_user(2); show_debug_message("back " + string(event_type) + " " + string(event_number));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, c);
     },
     {"user 7 12 0 1", "back 0 0", "room"}},
    {"MissingEventPerformedDoesNothing",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(event_user(5); event_perform(7, 13); show_debug_message("still here");)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, a);
     },
     {"still here", "room"}},
};

class Inheritance : public ::testing::TestWithParam<GameCase> {};
TEST_P(Inheritance, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, Inheritance, ::testing::ValuesIn(kInheritance), CaseName);

// ---------------------------------------------------------------------------
// A new instance: the defaults of its record, the values its object and its
// room entry give it.

const GameCase kInstances[] = {
    {"MotionAndPathDefaults",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(
             show_debug_message(string(x) + " " + string(y) + " " + string(xstart) + " " + string(ystart) + " "
                 + string(xprevious) + " " + string(yprevious));
             show_debug_message(string(direction) + " " + string(speed) + " " + string(hspeed) + " " + string(vspeed)
                 + " " + string(friction) + " " + string(gravity) + " " + string(gravity_direction));
             show_debug_message(string(path_index) + " " + string(path_position) + " " + string(path_speed) + " "
                 + string(path_scale) + " " + string(path_endaction));
             show_debug_message(string(timeline_index) + " " + string(timeline_position) + " "
                 + string(timeline_speed) + " " + string(timeline_running) + " " + string(timeline_loop));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, a, 12, 34);
     },
     {"12 34 12 34 12 34", "0 0 0 0 0 0 270", "-1 0 0 1 0", "-1 0 1 0 0", "room"}},
    {"ImageDefaults",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(
             show_debug_message(string(sprite_index) + " " + string(mask_index) + " " + string(image_index) + " "
                 + string(image_speed) + " " + string(image_xscale) + " " + string(image_yscale) + " "
                 + string(image_angle) + " " + string(image_alpha) + " " + string(image_blend));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, a);
     },
     {"-1 -1 0 1 1 1 0 1 16777215", "room"}},
    {"AlarmsStartOffAndAnIndexOutsideTheTwelveMeansAlarmZero",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(
             show_debug_message(string(alarm[0]) + " " + string(alarm[5]) + " " + string(alarm[11]));
             alarm[12] = 7;
             show_debug_message(string(alarm[0]) + " " + string(alarm[12]) + " " + string(alarm[11]));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, a);
     },
     {"-1 -1 -1", "7 7 -1", "room"}},
    {"ObjectGivesDepthAndFlags",
     [](GameBuilder& b) {
         int plain = b.Object("obj_plain");
         int special = b.Object("obj_special", -100, 7, true);
         b.game.objects[(size_t)special].visible = false;
         b.game.objects[(size_t)special].solid = true;
         const char* show = R"(show_debug_message(string(object_index) + " " + string(depth) + " " + string(visible) + " "
             + string(solid) + " " + string(persistent));)";
         b.On(plain, EVENT_CREATE, 0, show);
         b.On(special, EVENT_CREATE, 0, show);
         int r = b.Room("rm", "show_debug_message(\"room\");");
         b.Place(r, plain);
         b.Place(r, special);
     },
     {"0 0 1 0 0", "1 7 0 1 1", "room"}},
    {"RoomEntryGivesIdScaleBlendAlphaAndAngle",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(
             show_debug_message(string(id) + " " + string(image_xscale) + " " + string(image_yscale) + " "
                 + string(image_blend) + " " + string(round(image_alpha * 255)) + " " + string(image_angle));)");
         int r = b.Room("rm", "show_debug_message(\"room\");");
         fwpack::RoomInstance& i = b.Place(r, a);
         i.xscale = 2;
         i.yscale = 3;
         i.colour = 0x80FF0000;  // alpha 128, blue
         i.angle = 45;
     },
     {"100001 2 3 16711680 128 45", "room"}},
    {"RoomCreationCodeRunsOnAnInstanceOfItsOwnWithIdZero",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int r = b.Room("rm", R"(show_debug_message(string(id) + " " + string(object_index) + " " + string(instance_count));)");
         b.Place(r, a);
     },
     {"0 0 1"}},
};

class Instances : public ::testing::TestWithParam<GameCase> {};
TEST_P(Instances, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, Instances, ::testing::ValuesIn(kInstances), CaseName);

// ---------------------------------------------------------------------------
// The order of the room's instance list: ascending depth, a newcomer after
// the instances of equal depth. instance_id reads the list in order; a with
// over all instances visits two instances in list order and three or more
// from the last back to the first.

const char* kListOrder = R"(
    var s, i;
    s = "list";
    for (i = 0; i < instance_count; i += 1) s += " " + string(instance_id[i]);
    show_debug_message(s);
    s = "with";
    with (all) s += " " + string(id);
    show_debug_message(s);)";

const GameCase kDepthOrder[] = {
    {"EqualDepthsKeepCreationOrder",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int r = b.Room("rm", kListOrder);
         b.Place(r, a);
         b.Place(r, a);
     },
     {"list 100001 100002", "with 100001 100002"}},
    {"LowerDepthFirst",
     [](GameBuilder& b) {
         int deep = b.Object("obj_deep", -100, 10);
         int shallow = b.Object("obj_shallow", -100, 0);
         int r = b.Room("rm", kListOrder);
         b.Place(r, deep);
         b.Place(r, shallow);
     },
     {"list 100002 100001", "with 100002 100001"}},
    {"NewcomerAfterEqualDepthsAndWithOverThreeVisitsBackwards",
     [](GameBuilder& b) {
         int deep = b.Object("obj_deep", -100, 10);
         int shallow = b.Object("obj_shallow", -100, 0);
         int r = b.Room("rm", kListOrder);
         b.Place(r, deep);
         b.Place(r, shallow);
         b.Place(r, deep);
     },
     {"list 100002 100001 100003", "with 100003 100001 100002"}},
    {"NegativeDepthsBeforeZero",
     [](GameBuilder& b) {
         int front = b.Object("obj_front", -100, -5);
         int mid = b.Object("obj_mid", -100, 0);
         int r = b.Room("rm", kListOrder);
         b.Place(r, mid);
         b.Place(r, front);
         b.Place(r, mid);
         b.Place(r, front);
     },
     {"list 100002 100004 100001 100003", "with 100003 100001 100004 100002"}},
    {"WithOverAnObjectTakesItsDescendantsInCreationOrder",
     [](GameBuilder& b) {
         int parent = b.Object("obj_parent", -100, 10);
         int child = b.Object("obj_child", parent, 0);
         int other = b.Object("obj_other");
         int r = b.Room("rm", R"(
             var s;
             s = "two";
             with (obj_child) s += " " + string(id);
             with (obj_parent) s += " " + string(id);
             show_debug_message(s);)");
         b.Place(r, parent);
         b.Place(r, other);
         b.Place(r, child);
         b.Place(r, child);
     },
     // Two children in order; the parent's three (itself first, then its
     // descendants as they were made) from the last back.
     {"two 100003 100004 100004 100003 100001"}},
    {"DepthWrittenInACreateEventWaitsForTheStep",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "if (id == 100001) depth = 5;");
         int r = b.Room("rm", kListOrder);
         b.Place(r, a);
         b.Place(r, a);
     },
     {"list 100001 100002", "with 100001 100002"}},
};

class DepthOrder : public ::testing::TestWithParam<GameCase> {};
TEST_P(DepthOrder, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, DepthOrder, ::testing::ValuesIn(kDepthOrder), CaseName);

// ---------------------------------------------------------------------------
// Entering and leaving rooms. A room without creation code keeps the
// headless run going; its scripts move on by assigning `room`.

// An object that reports every room-entry event with its id.
int32_t Reporter(GameBuilder& b, const char* name)
{
    int o = b.Object(name);
    b.On(o, EVENT_CREATE, 0, R"(show_debug_message("create " + string(id));)");
    b.On(o, EVENT_OTHER, ev_game_start, R"(show_debug_message("game start " + string(id));)");
    b.On(o, EVENT_OTHER, ev_room_start, R"(show_debug_message("room start " + string(id));)");
    b.On(o, EVENT_OTHER, ev_room_end, R"(show_debug_message("room end " + string(id));)");
    return o;
}

std::string CodeSays(const char* text) { return std::string("show_debug_message(\"") + text + "\");"; }

const GameCase kRooms[] = {
    {"EntryOrderCreateAndCodeThenGameStartThenRoomStartThenRoomEnd",
     [](GameBuilder& b) {
         int o = Reporter(b, "obj_r");
         b.On(o, EVENT_STEP, ev_step_normal, R"(show_debug_message("step " + string(id)); room = rm_next;)");
         int r0 = b.Room("rm_first", std::nullopt);
         int r1 = b.Room("rm_next", CodeSays("next room code"));
         b.Place(r0, o, 0, 0, CodeSays("code 100001"));
         b.Place(r0, o, 0, 0, CodeSays("code 100002"));
         b.Place(r1, o, 0, 0, CodeSays("code 100003"));
     },
     // The second instance's step is dropped: the room change asked for by
     // the first is pending. Both get their room-end event all the same; the
     // second room has no game start.
     {"create 100001", "code 100001", "create 100002", "code 100002", "game start 100001", "game start 100002",
      "room start 100001", "room start 100002", "step 100001", "room end 100001", "room end 100002",
      "create 100003", "code 100003", "next room code", "room end 100003"}},
    {"CreationOrderIsEntryOrderNotDepth",
     [](GameBuilder& b) {
         int deep = b.Object("obj_deep", -100, 10);
         int shallow = b.Object("obj_shallow", -100, -10);
         const char* show = R"(show_debug_message("create " + string(id));)";
         b.On(deep, EVENT_CREATE, 0, show);
         b.On(shallow, EVENT_CREATE, 0, show);
         b.On(deep, EVENT_OTHER, ev_game_start, R"(show_debug_message("game start " + string(id));)");
         b.On(shallow, EVENT_OTHER, ev_game_start, R"(show_debug_message("game start " + string(id));)");
         int r = b.Room("rm", CodeSays("room code"));
         b.Place(r, deep, 0, 0, CodeSays("code 100001"));
         b.Place(r, shallow, 0, 0, CodeSays("code 100002"));
     },
     // Create events follow the entries; game start walks the list by depth.
     {"create 100001", "code 100001", "create 100002", "code 100002", "game start 100002", "game start 100001",
      "room code"}},
    {"CreateEventAskingForAnotherRoomHoldsBackTheRest",
     [](GameBuilder& b) {
         int go = b.Object("obj_go");
         int plain = Reporter(b, "obj_plain");
         int keep = b.Object("obj_keep", -100, 0, true);
         b.On(go, EVENT_CREATE, 0, R"(show_debug_message("go create"); room = rm_other;)");
         b.On(keep, EVENT_CREATE, 0, R"(show_debug_message("keep create");)");
         int r0 = b.Room("rm_first", CodeSays("room code"));
         b.Room("rm_other", CodeSays("other room code"));
         b.Place(r0, go, 0, 0, CodeSays("go code"));
         b.Place(r0, plain, 0, 0, CodeSays("plain code"));
         b.Place(r0, keep, 0, 0, CodeSays("keep code"));
     },
     // Only the persistent instance's create event passes while the change
     // is pending; every creation code runs, game start does not, the room
     // creation code does (and ends the headless run, whose shutdown leaves
     // the room).
     {"go create", "go code", "plain code", "keep create", "keep code", "room code", "room end 100002"}},
    {"HeadlessEndLeavesTheRoomWithRoomEndThenGameEnd",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_OTHER, ev_room_start, R"(show_debug_message("room start");)");
         b.On(a, EVENT_OTHER, ev_room_end, R"(show_debug_message("room end " + string(id));)");
         b.On(a, EVENT_OTHER, ev_game_end, R"(show_debug_message("game end " + string(id));)");
         int r = b.Room("rm", CodeSays("room code"));
         b.Place(r, a);
         b.Place(r, a);
     },
     // The run ends after the room creation code, before the room-start
     // event, and shuts down as any game end does.
     {"room code", "room end 100001", "room end 100002", "game end 100001", "game end 100002"}},
    {"PersistentInstanceCarriedWithItsStateAndNoNewCreateEvent",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 0, true);
         int n = b.Object("obj_n");
         b.On(p, EVENT_CREATE, 0, R"(show_debug_message("p create"); hits = 0;)");
         b.On(p, EVENT_STEP, ev_step_normal, R"(hits += 1; x += 5; show_debug_message("p step"); room = rm_next;)");
         b.On(n, EVENT_CREATE, 0, R"(show_debug_message("n create");)");
         int r0 = b.Room("rm_first", std::nullopt);
         int r1 = b.Room("rm_next", R"(
             show_debug_message("count " + string(instance_count));
             with (obj_p) show_debug_message(string(id) + " hits " + string(hits) + " x " + string(x));)");
         b.Place(r0, p, 10, 0, CodeSays("p code"));
         b.Place(r0, n);
         (void)r1;
     },
     {"p create", "p code", "n create", "p step", "count 1", "100001 hits 1 x 15"}},
    {"PersistentInstanceBackInItsOwnRoomTakesOverTheNewCopy",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 0, true);
         int n = b.Object("obj_n");
         b.On(p, EVENT_CREATE, 0, R"(show_debug_message("p create"); hits = 0;)");
         b.On(p, EVENT_STEP, ev_step_normal, R"(
             hits += 1;
             show_debug_message("p step " + string(hits) + " in " + string(room));
             if (hits == 1) room = rm_between; else if (hits == 2) room = rm_home; else room = rm_end;)");
         b.On(n, EVENT_CREATE, 0, R"(show_debug_message("n create");)");
         int home = b.Room("rm_home", std::nullopt);
         b.Room("rm_between", std::nullopt);
         b.Room("rm_end", R"(
             show_debug_message("count " + string(instance_count));
             with (obj_p) show_debug_message(string(id) + " hits " + string(hits));)");
         b.Place(home, p, 0, 0, CodeSays("p code"));
         b.Place(home, n);
     },
     // Back home the room is built anew: the non-persistent instance is made
     // again; the persistent one keeps its state and gets neither its create
     // event nor its creation code.
     {"p create", "p code", "n create", "p step 1 in 0", "p step 2 in 1", "n create", "p step 3 in 0", "count 1",
      "100001 hits 3"}},
    {"RestartingTheRoomBuildsItAgain",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 0, true);
         int n = b.Object("obj_n");
         b.On(p, EVENT_CREATE, 0, R"(show_debug_message("p create"); hits = 0;)");
         b.On(p, EVENT_STEP, ev_step_normal, R"(
             hits += 1;
             show_debug_message("p step " + string(hits));
             if (hits == 1) room = room; else room = rm_end;)");
         b.On(n, EVENT_CREATE, 0, R"(show_debug_message("n create " + string(id));)");
         b.On(n, EVENT_OTHER, ev_room_end, R"(show_debug_message("n room end");)");
         int home = b.Room("rm_home", std::nullopt);
         b.Room("rm_end", R"(with (obj_p) show_debug_message("hits " + string(hits));)");
         b.Place(home, p);
         b.Place(home, n);
     },
     {"p create", "n create 100002", "p step 1", "n room end", "n create 100002", "p step 2", "n room end", "hits 2"}},
    {"PersistentRoomKeepsItsInstancesWhereTheyWere",
     [](GameBuilder& b) {
         int s = b.Object("obj_s");
         int d = b.Object("obj_d", -100, 0, true);
         b.On(s, EVENT_CREATE, 0, R"(show_debug_message("s create");)");
         b.On(s, EVENT_OTHER, ev_room_start, R"(show_debug_message("s room start " + string(x));)");
         b.On(s, EVENT_STEP, ev_step_normal, "x += 1;");
         b.On(d, EVENT_CREATE, 0, R"(show_debug_message("d create"); hits = 0;)");
         b.On(d, EVENT_STEP, ev_step_normal, R"(
             hits += 1;
             show_debug_message("d step " + string(hits) + " in " + string(room));
             if (hits == 1) room = rm_away; else if (hits == 2) room = rm_home; else room = rm_end;)");
         int home = b.Room("rm_home", std::nullopt, true);
         b.Room("rm_away", std::nullopt);
         b.Room("rm_end", R"(show_debug_message("count " + string(instance_count));)");
         b.Place(home, s, 0, 0, CodeSays("s code"));
         b.Place(home, d);
     },
     // The second visit performs no create event and no creation code; the
     // room-start event runs and sees the position the first visit left.
     {"s create", "s code", "d create", "s room start 0", "d step 1 in 0", "d step 2 in 1", "s room start 1",
      "d step 3 in 0", "count 1"}},
    {"CarriedInstanceJoinsTheNewRoomsListByDepth",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 5, true);
         int front = b.Object("obj_front", -100, 0);
         int back = b.Object("obj_back", -100, 10);
         b.On(p, EVENT_STEP, ev_step_normal, "room = rm_next;");
         int r0 = b.Room("rm_first", std::nullopt);
         int r1 = b.Room("rm_next", R"(
             var s, i;
             s = "list";
             for (i = 0; i < instance_count; i += 1) s += " " + string(instance_id[i]);
             show_debug_message(s);)");
         b.Place(r0, p);
         b.Place(r1, back);
         b.Place(r1, front);
         b.Place(r1, back);
     },
     {"list 100003 100001 100002 100004"}},
    // Placed instances with creation code, without, with empty code and
    // with code of white space alone: each time the room is made again from
    // its entries (restarted, then left and entered again) every instance
    // gets its create event and only the one with code runs it.
    {"PlacedInstancesRunTheirCreationCodeEachTimeTheRoomIsMadeAgain",
     [](GameBuilder& b) {
         int t = b.Object("obj_t");
         b.On(t, EVENT_CREATE, 0, R"(show_debug_message("create " + string(id));)");
         int c = b.Object("obj_c");
         b.On(c, EVENT_STEP, ev_step_normal, R"(
             global.hits += 1;
             if (global.hits == 1) room_restart(); else if (global.hits == 2) room = rm_away; else room = rm_end;)");
         int back = b.Object("obj_back");
         b.On(back, EVENT_STEP, ev_step_normal, "room = rm_home;");
         int home = b.Room("rm_home", std::nullopt);
         int away = b.Room("rm_away", std::nullopt);
         EndRoom(b);
         b.Place(home, t, 0, 0, CodeSays("code 100001"));
         b.Place(home, t);
         b.Place(home, t, 0, 0, std::string(""));
         b.Place(home, t, 0, 0, std::string(" \n"));
         b.Place(home, c, 0, 0, "if (!variable_global_exists(\"hits\")) global.hits = 0;");
         b.Place(away, back);
     },
     {"create 100001", "code 100001", "create 100002", "create 100003", "create 100004", "create 100001",
      "code 100001", "create 100002", "create 100003", "create 100004", "create 100001", "code 100001",
      "create 100002", "create 100003", "create 100004", "done"}},
    // Restarting the room makes its instances again; the persistent one
    // becomes the new copy in place, so among equal depths it keeps the
    // place the room gives it, and the room events keep their order.
    {"PersistentInstanceKeepsItsPlaceWhenTheRoomRestarts",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 0, true);
         int n = b.Object("obj_n");
         b.On(p, EVENT_CREATE, 0, "hits = 0;");
         b.On(p, EVENT_STEP, ev_step_normal, R"(hits += 1; if (hits == 1) room_restart(); else room = rm_end;)");
         for (int o : {p, n}) {
             std::string who = o == p ? "p" : "n";
             b.On(o, EVENT_OTHER, ev_room_start, "show_debug_message(\"" + who + " start\");");
             b.On(o, EVENT_OTHER, ev_room_end, "show_debug_message(\"" + who + " end\");");
         }
         int home = b.Room("rm_home", std::nullopt);
         EndRoom(b);
         b.Place(home, p);
         b.Place(home, n);
     },
     {"p start", "n start", "p end", "n end", "p start", "n start", "p end", "n end", "done", "p end"}},
    {"GameStartOnlyInTheFirstRoom",
     [](GameBuilder& b) {
         int p = b.Object("obj_p", -100, 0, true);
         b.On(p, EVENT_OTHER, ev_game_start, R"(show_debug_message("game start in " + string(room));)");
         b.On(p, EVENT_OTHER, ev_room_start, R"(show_debug_message("room start in " + string(room));)");
         b.On(p, EVENT_STEP, ev_step_normal, R"(if (room == rm_first) room = rm_second; else room = rm_end;)");
         int r0 = b.Room("rm_first", std::nullopt);
         b.Room("rm_second", std::nullopt);
         EndRoom(b);
         b.Place(r0, p);
     },
     {"game start in 0", "room start in 0", "room start in 1", "done"}},
    // Deactivated instances leave the counts and the step until they are
    // activated again; the lists follow the flags at the step's flush.
    // A with-block over an object visits, besides its instances, those
    // changed into it and those activated in the current stage, and so does
    // the existence test; the count and the n-th instance take the changed
    // ones only.
    {"WithVisitsInstancesChangedAndActivatedInTheStage",
     [](GameBuilder& b) {
         int ctl = b.Object("obj_ctl");
         b.Object("obj_b");
         b.Object("obj_c");
         int d = b.Object("obj_d");
         b.On(ctl, EVENT_CREATE, 0, "t = 0;");
         b.On(ctl, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 1) instance_deactivate_object(obj_d);
             if (t == 2) {
                 var n, c;
                 instance_activate_object(obj_d);
                 n = 0;
                 with (obj_d) n += 1;
                 show_debug_message("d with " + string(n) + " exists " + string(instance_exists(obj_d)) + " number "
                                    + string(instance_number(obj_d)) + " find " + string(instance_find(obj_d, 0)));
                 c = instance_create(0, 0, obj_c);
                 with (c) instance_change(obj_b, false);
                 n = 0;
                 with (obj_b) n += 1;
                 show_debug_message("b with " + string(n) + " exists " + string(instance_exists(obj_b)) + " number "
                                    + string(instance_number(obj_b)) + " find " + string(instance_find(obj_b, 0)));
                 room = rm_end;
             })");
         int r0 = b.Room("rm_first", std::nullopt);
         EndRoom(b);
         b.Place(r0, ctl);
         b.Place(r0, d);
     },
     // The activated instance is taken by with and exists, but is counted
     // and found only from the stage's flush; the changed one is counted.
     {"d with 1 exists 1 number 0 find -4", "b with 1 exists 1 number 1 find 100003", "done"}},
    {"DeactivatedInstancesSitOutUntilActivated",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int m = b.Object("obj_b");
         b.On(a, EVENT_CREATE, 0, "global.t = 0;");
         b.On(a, EVENT_STEP, ev_step_normal, R"(
             global.t += 1;
             show_debug_message("a step " + string(global.t) + " b " + string(instance_number(obj_b)));
             if (global.t == 1) instance_deactivate_object(obj_b);
             if (global.t == 2) instance_activate_object(obj_b);)");
         b.On(a, EVENT_STEP, ev_step_end, "if (global.t == 3) room = rm_end;");
         b.On(m, EVENT_STEP, ev_step_normal, R"(if (global.t == 3) show_debug_message("b step " + string(id));)");
         int r0 = b.Room("rm_first", std::nullopt);
         EndRoom(b);
         b.Place(r0, a);
         b.Place(r0, m);
         b.Place(r0, m);
     },
     {"a step 1 b 2", "a step 2 b 0", "a step 3 b 2", "b step 100002", "b step 100003", "done"}},
};

class Rooms : public ::testing::TestWithParam<GameCase> {};
TEST_P(Rooms, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, Rooms, ::testing::ValuesIn(kRooms), CaseName);

// ---------------------------------------------------------------------------
// Changes of object, depth and activation made in the room-end event, seen
// over several room changes: the home room and a room away, entered in turn.
// obj_ctl (first in the step, last in the draw) prints the counts each step
// and leaves in its draw event, so each visit is one step and one draw. The
// step takes the instances object by object; the draw goes by depth, the
// deepest first, so the draw lines show each instance's place in the room.
// obj_k's room-end event makes the change.

// Prints its object's name and depth in the step and draw events.
void Shows(GameBuilder& b, int32_t object)
{
    b.On(object, EVENT_STEP, ev_step_normal,
         R"(show_debug_message("step " + object_get_name(object_index) + " " + string(depth));)");
    b.On(object, EVENT_DRAW, ev_draw_normal,
         R"(show_debug_message("draw " + object_get_name(object_index) + " " + string(depth));)");
}

// `kTravels`: obj_k and obj_k2 are persistent objects, carried from room to
// room; otherwise obj_k stays with the home room. `ctlStep` runs in obj_ctl's
// step after its count.
void RoomEndChangeGame(GameBuilder& b, const char* roomEnd, bool homePersistent, bool kTravels,
                       const char* ctlStep = "")
{
    int ctl = b.Object("obj_ctl", -100, -100);
    int k = b.Object("obj_k", -100, 0, kTravels);
    int k2 = b.Object("obj_k2", -100, 7, kTravels);
    int n = b.Object("obj_n", -100, 5);
    int a = b.Object("obj_a", -100, 2);
    b.On(ctl, EVENT_CREATE, 0, R"(if (!variable_global_exists("t")) global.t = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        global.t += 1;
        show_debug_message("t" + string(global.t) + " " + room_get_name(room) + " k " + string(instance_number(obj_k))
            + " k2 " + string(instance_number(obj_k2)) + " n " + string(instance_number(obj_n))
            + " all " + string(instance_count));)" + std::string(ctlStep));
    b.On(ctl, EVENT_DRAW, ev_draw_normal, R"(
        if (global.t == 1 || global.t == 3) room = rm_away;
        else if (global.t == 2 || global.t == 4) room = rm_home;
        else room = rm_end;)");
    b.On(k, EVENT_OTHER, ev_room_end, roomEnd);
    b.On(k, EVENT_DESTROY, 0, R"(show_debug_message("k destroy");)");
    b.On(k2, EVENT_CREATE, 0, R"(show_debug_message("k2 create " + string(depth));)");
    for (int o : {k, k2, n, a}) Shows(b, o);
    int home = b.Room("rm_home", std::nullopt, homePersistent);
    int away = b.Room("rm_away", std::nullopt);
    EndRoom(b);
    b.Place(home, ctl);
    b.Place(home, k);
    b.Place(home, n);
    b.Place(away, ctl);
    b.Place(away, a);
}

const GameCase kRoomEndChanges[] = {
    // The kept instance of a persistent room changed in its room-end event
    // is back, changed, when the room is entered again: counted and stepped
    // under its new object, drawn at its new depth, and never counted,
    // stepped or drawn in the room away.
    {"KeptRoomInstanceChangedWithoutEvents",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 1) instance_change(obj_k2, false);", true, false);
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5",
      "t4 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5", "done"}},
    {"KeptRoomInstanceChangedWithEvents",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 1) instance_change(obj_k2, true);", true, false);
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "k destroy", "k2 create 7",
      "t2 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5",
      "t4 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5", "done"}},
    {"KeptRoomInstanceDepthChanged",
     [](GameBuilder& b) { RoomEndChangeGame(b, "if (global.t == 1) depth = 9;", true, false); },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5",
      "t4 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5", "done"}},
    // Changed and then moved in front again in the same event: the last
    // depth counts.
    {"KeptRoomInstanceChangedThenDepthSet",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 1) { instance_change(obj_k2, false); depth = -1; }", true, false);
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 -1", "step obj_n 5", "draw obj_n 5", "draw obj_k2 -1",
      "t4 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 -1", "step obj_n 5", "draw obj_n 5", "draw obj_k2 -1", "done"}},
    // A room that is not persistent is made again from its entries: the
    // change goes with the old room.
    {"RoomInstanceChangedInARoomThatIsNotKept",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 1) { instance_change(obj_k2, false); depth = 9; }", false, false);
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t4 rm_away k 0 k2 0 n 0 all 2", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0", "done"}},
    // A persistent instance changed in its room-end event goes into the
    // next room changed. Back in its own room, made again from its entries,
    // it takes over the room's own copy of it and the place of its depth;
    // in a persistent room it joins the list by its depth.
    {"TravellingInstanceChangedIntoTheNextRoom",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 1) instance_change(obj_k2, false);", false, true);
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 1 n 0 all 3", "step obj_k2 7", "step obj_a 2", "draw obj_k2 7", "draw obj_a 2",
      "t3 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5",
      "t4 rm_away k 0 k2 1 n 0 all 3", "step obj_k2 7", "step obj_a 2", "draw obj_k2 7", "draw obj_a 2",
      "t5 rm_home k 0 k2 1 n 1 all 3", "step obj_k2 7", "step obj_n 5", "draw obj_k2 7", "draw obj_n 5", "done"}},
    {"TravellingInstanceDepthChangedIntoAKeptRoom",
     [](GameBuilder& b) { RoomEndChangeGame(b, "if (global.t == 1) depth = 9;", true, true); },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 1 k2 0 n 0 all 3", "step obj_k 9", "step obj_a 2", "draw obj_k 9", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5",
      "t4 rm_away k 1 k2 0 n 0 all 3", "step obj_k 9", "step obj_a 2", "draw obj_k 9", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5", "done"}},
    {"TravellingInstanceDepthChangedBackIntoItsOwnRoom",
     [](GameBuilder& b) { RoomEndChangeGame(b, "if (global.t == 1) depth = 9;", false, true); },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 1 k2 0 n 0 all 3", "step obj_k 9", "step obj_a 2", "draw obj_k 9", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5",
      "t4 rm_away k 1 k2 0 n 0 all 3", "step obj_k 9", "step obj_a 2", "draw obj_k 9", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 9", "step obj_n 5", "draw obj_k 9", "draw obj_n 5", "done"}},
    // Activation asked for in the room-end event of a persistent room takes
    // effect in that room: the instance is back on its active list when the
    // room is entered again, and the room away does not see it meanwhile
    // (100003 is obj_n in the home room).
    {"KeptRoomInstanceActivatedInRoomEnd",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "if (global.t == 3) instance_activate_object(obj_n);", true, false, R"(
             if (global.t == 1) instance_deactivate_object(obj_n);
             if (room == rm_away) show_debug_message("n seen " + string(instance_exists(100003)));)");
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 0 all 2", "step obj_k 0", "draw obj_k 0",
      "t4 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0", "done"}},
    // A deactivated instance of the persistent room stays in the id table
    // while the room is away; activating that id there changes nothing.
    {"KeptRoomInstanceNotActivatedByIdFromAnotherRoom",
     [](GameBuilder& b) {
         RoomEndChangeGame(b, "", true, false, R"(
             if (global.t == 1) instance_deactivate_object(obj_n);
             if (global.t == 2) instance_activate_object(100003);
             if (room == rm_away) show_debug_message("n seen " + string(instance_exists(100003)));)");
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 0 all 2", "step obj_k 0", "draw obj_k 0",
      "t4 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 0 all 2", "step obj_k 0", "draw obj_k 0", "done"}},
    // Deactivated in one room-end event, activated in a later one: out of
    // the counts from the first until the second.
    {"KeptRoomInstanceDeactivatedInRoomEndThenActivated",
     [](GameBuilder& b) {
         const char* roomEnd = R"(
             if (global.t == 1) instance_deactivate_object(obj_n);
             if (global.t == 3) instance_activate_object(obj_n);)";
         RoomEndChangeGame(b, roomEnd, true, false,
                           R"(if (room == rm_away) show_debug_message("n seen " + string(instance_exists(100003)));)");
     },
     {"t1 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0",
      "t2 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t3 rm_home k 1 k2 0 n 0 all 2", "step obj_k 0", "draw obj_k 0",
      "t4 rm_away k 0 k2 0 n 0 all 2", "n seen 0", "step obj_a 2", "draw obj_a 2",
      "t5 rm_home k 1 k2 0 n 1 all 3", "step obj_k 0", "step obj_n 5", "draw obj_n 5", "draw obj_k 0", "done"}},
};

class RoomEndChanges : public ::testing::TestWithParam<GameCase> {};
TEST_P(RoomEndChanges, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, RoomEndChanges, ::testing::ValuesIn(kRoomEndChanges), CaseName);

// The id form of instance_activate_object beside the room-end rows above: an
// instance of the current room deactivated by id is activated by id, after a
// step away (it sits on the room's deactivated list) and in the very step it
// was deactivated (its deactivation still pending), and an id that names no
// instance activates nothing.
void ActivationByIdGame(GameBuilder& b, const std::string& control)
{
    int n = b.Object("obj_n");
    b.On(n, EVENT_STEP, ev_step_normal, R"(show_debug_message("n step");)");
    int c = b.Object("obj_ctl");
    b.On(c, EVENT_CREATE, 0, "steps = 0;");
    b.On(c, EVENT_STEP, ev_step_normal,
         "steps += 1; show_debug_message(\"s\" + string(steps) + \" \" + string(instance_exists(100001)) + \" \""
         " + string(instance_number(obj_n)));" + control + " if (steps == 4) room = rm_end;");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", "show_debug_message(\"done\");");
    b.Place(r, n);
    b.Place(r, c);
}

const GameCase kActivationById[] = {
    {"AfterAStepAway",
     [](GameBuilder& b) {
         ActivationByIdGame(b, "if (steps == 1) instance_deactivate_object(100001);"
                               "if (steps == 2) instance_activate_object(100001);");
     },
     {"n step", "s1 1 1", "s2 0 0", "n step", "s3 1 1", "n step", "s4 1 1", "done"}},
    {"InTheStepItWasDeactivated",
     [](GameBuilder& b) {
         ActivationByIdGame(b, "if (steps == 1) { instance_deactivate_object(100001);"
                               " instance_activate_object(100001); }");
     },
     {"n step", "s1 1 1", "n step", "s2 1 1", "n step", "s3 1 1", "n step", "s4 1 1", "done"}},
    {"AnIdOfNoInstance",
     [](GameBuilder& b) {
         ActivationByIdGame(b, "if (steps == 1) { instance_deactivate_object(100001);"
                               " instance_activate_object(100099); }");
     },
     {"n step", "s1 1 1", "s2 0 0", "s3 0 0", "s4 0 0", "done"}},
};

class ActivationById : public ::testing::TestWithParam<GameCase> {};
TEST_P(ActivationById, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, ActivationById, ::testing::ValuesIn(kActivationById), CaseName);

// ---------------------------------------------------------------------------
// The arguments of the game built-ins: a 64-bit integer or a pointer counts
// as its number, a text as 0 without a message.

const GameCase kGameArguments[] = {
    {"InstancesAndGeometryTakeWideIntegersAndPointers",
     [](GameBuilder& b) {
         b.Object("obj_a");
         b.Room("rm", R"(
             var i; i = instance_create(int64(10), int64(20), obj_a);
             show_debug_message(string(i.x) + " " + string(i.y) + " " + string(instance_number(int64(obj_a))));
             show_debug_message(point_in_circle(int64(3), int64(4), 1, 1, int64(5)));
             show_debug_message(point_in_rectangle(ptr(5), 5, 1, 0, 10, 10));
         )");
     },
     {"10 20 1", "1", "1"}},
    {"TextReadsAsZeroWithoutAMessage",
     [](GameBuilder& b) {
         b.Room("rm", R"(
             show_debug_message(point_in_rectangle("x", 5, 0, 0, 10, 10));
             show_debug_message(point_in_rectangle("x", 5, 1, 0, 10, 10));
             show_debug_message(room_exists("x"));
         )");
     },
     {"1", "0", "1"}},
    {"MotionAndActionsTakeWideIntegersAndPointers",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, R"(
             motion_set(int64(90), int64(2));
             show_debug_message(string(direction) + " " + string(speed));
             action_move_to(int64(5), ptr(6));
             show_debug_message(string(x) + " " + string(y));
             room_goto(rm_end);
         )");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a);
     },
     {"90 2", "5 6", "done"}},
    {"ResourcesAndKeyMapsTakeWideIntegers",
     [](GameBuilder& b) {
         b.Object("obj_a");
         b.Room("rm", R"(
             var p; p = path_add();
             path_add_point(p, int64(7), int64(8), int64(100));
             show_debug_message(path_get_point_x(int64(p), int64(0)));
             object_set_depth(int64(obj_a), int64(-7));
             show_debug_message(object_get_depth(obj_a));
             keyboard_set_map(int64(65), int64(66));
             show_debug_message(keyboard_get_map(int64(65)));
         )");
     },
     {"7", "-7", "66"}},
};

class GameArguments : public ::testing::TestWithParam<GameCase> {};
TEST_P(GameArguments, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(World, GameArguments, ::testing::ValuesIn(kGameArguments), CaseName);

} // namespace

namespace {

using namespace e2e;

// The create event is the first level of nesting; the user event calls
// itself until the 33rd level is refused. The refusal is a fatal error: the
// refused event does not run, each caller goes on to the end of its code, the
// room's creation code still runs, and the run ends with a failure code.
TEST(WorldEvents, NestingDeeperThan32IsRefusedAsAFatalError)
{
    GameBuilder b;
    int a = b.Object("obj_a");
    b.On(a, EVENT_CREATE, 0, R"(level = 1; event_user(0); show_debug_message("back in create");)");
    b.On(a, EVENT_OTHER, ev_user0, R"(level += 1; show_debug_message("level " + string(level)); event_user(0);)");
    int r = b.Room("rm", "show_debug_message(\"room\");");
    b.Place(r, a);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << out.output;
    std::vector<std::string> lines = Lines(out.output);
    ASSERT_GT(lines.size(), 31u) << out.output;
    for (int level = 2; level <= 32; level++) EXPECT_EQ(lines[(size_t)level - 2], "level " + std::to_string(level));
    EXPECT_NE(lines[31].find("ERROR"), std::string::npos) << out.output;
    size_t report = out.output.find(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    EXPECT_NE(report, std::string::npos) << out.output;
    EXPECT_NE(out.output.find("back in create\n", report), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("\nroom\n", report), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("level 33"), std::string::npos) << out.output;
}

// What the placed instances of the first room hold of the memory manager's
// memory once the room has started (the start-up's "Total memory used"
// line, logged after StartGame): an instance without creation code, or
// with empty creation code, holds its room entry and its record in the
// data file, kept for room restarts and re-entries (76 bytes), and no code
// object or side record (those were some 260 bytes more). Its own record
// comes from the instance pool, which that figure does not count.
TEST(WorldEvents, PlacedInstancesWithoutCreationCodeHoldTheirEntriesAlone)
{
    // The memory in use after the start of a room of `count` placed
    // instances with this creation code.
    auto used = [](int count, const std::optional<std::string>& code) -> double {
        GameBuilder b;
        int t = b.Object("obj_t");
        int c = b.Object("obj_c");
        b.On(c, EVENT_STEP, ev_step_normal, R"(show_debug_message(string(instance_count)); game_end();)");
        int r = b.Room("rm", std::nullopt);
        b.Place(r, c);
        for (int i = 0; i < count; i++) b.Place(r, t, i % 640, i / 640, code);
        RunOutcome out = b.Run();
        EXPECT_TRUE(out.finished) << out.output << out.err;
        EXPECT_EQ(out.exitCode, 0) << out.err;
        EXPECT_EQ(out.output, std::to_string(count + 1) + "\n");
        const char* label = "Total memory used = ";
        size_t at = out.log.find(label);
        EXPECT_NE(at, std::string::npos) << out.log;
        return at == std::string::npos ? 0 : std::atof(out.log.c_str() + at + std::strlen(label));
    };
    for (const std::optional<std::string>& code : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const double perInstance = (used(2100, code) - used(100, code)) / 2000;
        EXPECT_GT(perInstance, 0) << (code ? "empty creation code" : "no creation code");
        EXPECT_LT(perInstance, 100) << (code ? "empty creation code" : "no creation code");
    }
}

} // namespace
