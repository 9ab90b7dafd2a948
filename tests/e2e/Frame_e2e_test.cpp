// The frame of a running game, end to end: the stages of the step in their
// order, alarms counting down, the order in which a stage visits instances,
// depth changes taking effect between stages, and a room change that ends
// the step early. Each row is one small game that runs a few steps in a room
// without creation code and then moves to a room whose creation code ends
// the headless run.
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;


int32_t EndRoom(GameBuilder& b) { return b.Room("rm_end", "show_debug_message(\"done\");"); }

// Prints the room's instance list in order.
const char* kShowList = R"(
    var s, i;
    s = "list";
    for (i = 0; i < instance_count; i += 1) s += " " + string(instance_id[i]);
    show_debug_message(s);)";

const GameCase kStages[] = {
    {"EveryStageThatFiresWithoutInputInItsPlace",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "steps = 0; hspeed = -20; alarm[0] = 1;");
         b.On(a, EVENT_OTHER, ev_room_start, R"(show_debug_message("room start");)");
         b.On(a, EVENT_STEP, ev_step_begin, R"(steps += 1; show_debug_message("begin " + string(x));)");
         b.On(a, EVENT_ALARM, 0, R"(show_debug_message("alarm");)");
         b.On(a, EVENT_KEYBOARD, vk_nokey, R"(show_debug_message("no key");)");
         b.On(a, EVENT_KEYPRESS, vk_nokey, R"(show_debug_message("no key pressed");)");
         b.On(a, EVENT_KEYRELEASE, vk_nokey, R"(show_debug_message("no key released");)");
         b.On(a, EVENT_STEP, ev_step_normal, R"(show_debug_message("step " + string(x));)");
         b.On(a, EVENT_OTHER, ev_outside, R"(show_debug_message("outside " + string(x));)");
         b.On(a, EVENT_OTHER, ev_boundary, R"(show_debug_message("boundary " + string(x));)");
         b.On(a, EVENT_STEP, ev_step_end, R"(show_debug_message("end " + string(x)); if (steps == 2) room = rm_end;)");
         b.On(a, EVENT_OTHER, ev_room_end, R"(show_debug_message("room end");)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 10, 10);
     },
     // Motion comes between the step and the outside checks; leaving the
     // room fires "outside" once and the boundary event in every step.
     {"room start", "begin 10", "alarm", "no key", "no key pressed", "no key released", "step 10", "outside -10",
      "boundary -10", "end -10", "begin -10", "no key", "no key pressed", "no key released", "step -10",
      "boundary -30", "end -30", "room end", "done"}},
    {"AlarmsCountDownOnlyWithAnEventAndFireAtZero",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "steps = 0; rearmed = 0; alarm[0] = 3; alarm[1] = 0; alarm[3] = 2;");
         b.On(a, EVENT_STEP, ev_step_begin, "steps += 1; if (steps == 1) alarm[2] = 1;");
         b.On(a, EVENT_ALARM, 0, R"(show_debug_message("a0"); if (rearmed == 0) { rearmed = 1; alarm[0] = 1; })");
         b.On(a, EVENT_ALARM, 1, R"(show_debug_message("a1");)");
         b.On(a, EVENT_ALARM, 2, R"(show_debug_message("a2");)");
         b.On(a, EVENT_STEP, ev_step_normal, R"(
             show_debug_message("s" + string(steps) + " " + string(alarm[0]) + " " + string(alarm[1]) + " "
                 + string(alarm[2]) + " " + string(alarm[3]));
             if (steps == 4) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a);
     },
     // Alarm 1 set to 0 turns off without firing; alarm 2 set to 1 in the
     // begin step fires in that step's alarm stage; alarm 3 has no event and
     // does not count; alarm 0 set to 3 fires in the third alarm stage and
     // again one step after it re-arms itself with 1.
     {"a2", "s1 2 -1 0 2", "s2 1 -1 -1 2", "a0", "s3 1 -1 -1 2", "a0", "s4 0 -1 -1 2", "done"}},
    {"InheritedAlarmCountsDownAndRunsTheParentsEvent",
     [](GameBuilder& b) {
         int p = b.Object("obj_p");
         int c = b.Object("obj_c", p);
         b.On(p, EVENT_ALARM, 4, R"(show_debug_message("alarm " + string(object_index) + " " + string(event_object) + " " + string(event_number));)");
         b.On(c, EVENT_CREATE, 0, "steps = 0; alarm[4] = 2;");
         b.On(c, EVENT_STEP, ev_step_normal, R"(steps += 1; show_debug_message("step " + string(steps)); if (steps == 3) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, c);
     },
     {"step 1", "alarm 1 0 4", "step 2", "step 3", "done"}},
    {"RoomChangeInTheBeginStepEndsTheStep",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "alarm[0] = 1;");
         b.On(a, EVENT_STEP, ev_step_begin, R"(show_debug_message("begin " + string(id)); room = rm_end;)");
         b.On(a, EVENT_ALARM, 0, R"(show_debug_message("alarm");)");
         b.On(a, EVENT_STEP, ev_step_normal, R"(show_debug_message("step");)");
         b.On(a, EVENT_STEP, ev_step_end, R"(show_debug_message("end");)");
         b.On(a, EVENT_OTHER, ev_room_end, R"(show_debug_message("room end " + string(id));)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a);
         b.Place(r, a);
     },
     // The second instance's begin step is dropped once the change is
     // pending; no later stage runs; the room-end events run for both.
     {"begin 100001", "room end 100001", "room end 100002", "done"}},
    // Without a sprite the room test is the position: the instance moves
    // after its step event, then the outside pass sees the new position.
    // "Outside" fires once when it leaves (x 644 > 640; 640 is still
    // inside), "boundary" in every step from then on.
    {"OutsideOnceAndBoundaryEveryStepByPosition",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "hspeed = 4; t = 0;");
         b.On(a, EVENT_STEP, ev_step_normal, R"(t += 1; show_debug_message("step " + string(t) + " x " + string(x));)");
         b.On(a, EVENT_OTHER, ev_outside, R"(show_debug_message("outside " + string(x));)");
         b.On(a, EVENT_OTHER, ev_boundary, R"(show_debug_message("boundary " + string(x));)");
         b.On(a, EVENT_STEP, ev_step_end, "if (t == 5) room = rm_end;");
         int r = b.Room("rm_first", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 632, 100);
     },
     {"step 1 x 632", "step 2 x 636", "step 3 x 640", "outside 644", "boundary 644", "step 4 x 644", "boundary 648",
      "step 5 x 648", "boundary 652", "done"}},
    // Drawing: the draw-begin, draw and draw-end events run for the
    // instances whose object has them (own or inherited), last instance
    // first, each kind for every instance before the next kind; an object
    // without draw events adds nothing, and a kind no object has is skipped.
    {"DrawEventsRunForTheObjectsThatHaveThemInTheirOrder",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int plain = b.Object("obj_plain");
         int c = b.Object("obj_c", a);
         b.On(a, EVENT_DRAW, ev_draw_begin, R"(show_debug_message("begin " + string(id));)");
         b.On(a, EVENT_DRAW, ev_draw_normal, R"(show_debug_message("draw " + string(id));)");
         b.On(a, EVENT_DRAW, ev_draw_end, R"(show_debug_message("end " + string(id));)");
         b.On(plain, EVENT_STEP, ev_step_normal, R"(t += 1; show_debug_message("step " + string(t)); if (t == 2) room = rm_end;)");
         b.On(plain, EVENT_CREATE, 0, "t = 0;");
         int r = b.Room("rm_first", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 10, 10);
         b.Place(r, plain, 20, 20);
         b.Place(r, c, 30, 30);
     },
     {"step 1", "begin 100003", "begin 100001", "draw 100003", "draw 100001", "end 100003", "end 100001", "step 2",
      "done"}},
    {"ActivatedInstancesCountFromTheFlushButWithTakesThemAtOnce",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int b2 = b.Object("obj_b");
         int ctl = b.Object("obj_ctl");
         b.On(ctl, EVENT_CREATE, 0, "t = 0;");
         b.On(ctl, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 1) instance_deactivate_object(obj_a);
             if (t == 2) {
                 instance_activate_object(obj_a);
                 var n; n = 0;
                 with (obj_a) n += 1;
                 // Changed into obj_a in this stage: counted before its relink.
                 with (obj_b) instance_change(obj_a, false);
                 show_debug_message("stage " + string(instance_number(obj_a)) + " "
                     + string(instance_find(obj_a, 0)) + " " + string(instance_find(obj_a, 1)) + " with " + string(n));
             }
             if (t == 3) {
                 show_debug_message("next " + string(instance_number(obj_a)) + " " + string(instance_find(obj_a, 2)));
                 room = rm_end;
             })");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 10, 10);
         b.Place(r, a, 20, 10);
         b.Place(r, b2, 30, 10);
         b.Place(r, ctl, 0, 0);
     },
     // The two activated instances are not counted or found until the
     // stage's flush; the changed one is; with-blocks take the activated.
     {"stage 1 100003 -4 with 2", "next 3 100002", "done"}},
};

class Stages : public ::testing::TestWithParam<GameCase> {};
TEST_P(Stages, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Frame, Stages, ::testing::ValuesIn(kStages), CaseName);

// ---------------------------------------------------------------------------
// The order within a stage: a stage walks the objects that have the event
// (own or inherited) by index and each object's own instances in creation
// order; the room's list, which a depth change re-sorts after the stage, is
// ordered by depth.

const GameCase kVisitOrder[] = {
    {"StepStageByObjectIndexThenCreationNotByDepth",
     [](GameBuilder& b) {
         int back = b.Object("obj_back", -100, 5);
         int front = b.Object("obj_front", -100, -5);
         int kid = b.Object("obj_kid", back, 0);
         int ctl = b.Object("obj_ctl", -100, 100);
         const char* show = R"(show_debug_message("step " + string(id));)";
         b.On(back, EVENT_STEP, ev_step_normal, show);
         b.On(front, EVENT_STEP, ev_step_normal, show);
         b.On(ctl, EVENT_STEP, ev_step_end, std::string(kShowList) + "room = rm_end;");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, front);
         b.Place(r, back);
         b.Place(r, kid);
         b.Place(r, back);
         b.Place(r, ctl);
     },
     {"step 100002", "step 100004", "step 100001", "step 100003", "list 100001 100003 100002 100004 100005", "done"}},
    {"DepthChangeReSortsAfterTheStageBehindEqualDepths",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int ctl = b.Object("obj_ctl", -100, 100);
         // The first instance leaves depth 0 and comes back to it: it is
         // re-inserted behind the others of depth 0. Writing the current
         // depth (the second instance) changes nothing.
         b.On(a, EVENT_STEP, ev_step_begin, "if (id == 100001) { depth = 1; depth = 0; } if (id == 100002) depth = 0;");
         b.On(a, EVENT_STEP, ev_step_normal, R"(show_debug_message("step " + string(id));)");
         b.On(ctl, EVENT_STEP, ev_step_begin, kShowList);
         b.On(ctl, EVENT_STEP, ev_step_end, std::string(kShowList) + "room = rm_end;");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a);
         b.Place(r, a);
         b.Place(r, a);
         b.Place(r, ctl);
     },
     // The controller's begin step runs in the same stage (object 1 after
     // object 0), before the flush that follows the stage.
     {"list 100001 100002 100003 100004", "step 100001", "step 100002", "step 100003",
      "list 100002 100003 100001 100004", "done"}},
    {"DepthChangeMovesAnInstanceAcrossOthers",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int ctl = b.Object("obj_ctl", -100, 100);
         b.On(a, EVENT_STEP, ev_step_normal, "if (id == 100003) depth = -1; if (id == 100001) depth = 50;");
         b.On(ctl, EVENT_STEP, ev_step_end, std::string(kShowList) + "room = rm_end;");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a);
         b.Place(r, a);
         b.Place(r, a);
         b.Place(r, ctl);
     },
     {"list 100003 100002 100001 100004", "done"}},
    // Instances that change object, are made during the step, gain a speed
    // or are deactivated: the step stage follows the object an instance has
    // after the flush (the changed instance gains a step event), and motion
    // moves exactly the active instances that have a speed, whenever it was
    // given.
    {"StagesAndMotionFollowObjectChangesCreationAndDeactivation",
     [](GameBuilder& b) {
         int plain = b.Object("obj_plain");
         int stepper = b.Object("obj_stepper");
         int ctl = b.Object("obj_ctl", -100, 100);
         b.On(stepper, EVENT_STEP, ev_step_normal, R"(show_debug_message("step " + string(id) + " " + string(x));)");
         b.On(ctl, EVENT_CREATE, 0, "t = 0;");
         b.On(ctl, EVENT_STEP, ev_step_begin, R"(
             t += 1;
             if (t == 1) {
                 with (obj_plain) instance_change(obj_stepper, false);
                 n = instance_create(50, 0, obj_plain);
                 n.hspeed = 2;
             }
             if (t == 2) { with (obj_stepper) hspeed = 10; instance_deactivate_object(obj_plain); }
             if (t == 3) instance_activate_object(obj_plain);)");
         b.On(ctl, EVENT_STEP, ev_step_end, R"(
             var s;
             s = "t" + string(t);
             with (obj_plain) s += " p" + string(x);
             with (obj_stepper) s += " s" + string(x);
             show_debug_message(s);
             if (t == 3) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, plain, 10, 0);
         b.Place(r, ctl);
     },
     {"step 100001 10", "t1 p52 s10", "step 100001 10", "t2 s20", "step 100001 20", "t3 p54 s30", "done"}},
    // One object's instances changing the stage as it walks them: an
    // instance destroyed or deactivated ahead of the walk is not visited, one
    // made during the stage waits for the next step, one changed into
    // another object finishes its event and steps as the new object from the
    // next step on. An event that runs its parent's event and a user event
    // and then exits sees its own event values again after each and stops at
    // the exit; a with-block inside a step reaches the instances of the
    // moment, the one just made among them.
    {"StepWalkSeesDestroyCreateDeactivateChangeNestedEventsAndExit",
     [](GameBuilder& b) {
         int p = b.Object("obj_p");
         int a = b.Object("obj_a", p);
         int other = b.Object("obj_b");
         int ctl = b.Object("obj_ctl", -100, 100);
         b.On(p, EVENT_STEP, ev_step_normal, R"(show_debug_message("p " + string(id) + " " + string(event_object));)");
         b.On(a, EVENT_OTHER, ev_user0, R"(show_debug_message("user " + string(id) + " " + string(event_type) + " "
             + string(event_number));)");
         b.On(a, EVENT_STEP, ev_step_normal, R"(
             show_debug_message("a " + string(id));
             if (id == 100001) with (100002) instance_destroy();
             if (id == 100003) {
                 n = instance_create(0, 0, obj_a);
                 instance_deactivate_object(100006);
                 var s;
                 s = "with";
                 with (obj_a) s += " " + string(id);
                 show_debug_message(s);
             }
             if (id == 100004) {
                 event_inherited();
                 event_perform(ev_other, ev_user0);
                 show_debug_message("back " + string(event_object) + " " + string(event_type) + " "
                     + string(event_number));
                 exit;
                 show_debug_message("after exit");
             }
             if (id == 100005) {
                 instance_change(obj_b, false);
                 show_debug_message("changing " + string(id));
             })");
         b.On(other, EVENT_STEP, ev_step_normal, R"(show_debug_message("b " + string(id));)");
         b.On(ctl, EVENT_CREATE, 0, "t = 0;");
         b.On(ctl, EVENT_STEP, ev_step_end, R"(
             t += 1;
             var s;
             s = "t" + string(t);
             with (all) s += " " + string(id);
             show_debug_message(s);
             if (t == 2) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         for (int i = 0; i < 6; i++) b.Place(r, a);
         b.Place(r, ctl);
     },
     {"a 100001", "a 100003", "with 100008 100005 100004 100003 100001", "a 100004", "p 100004 0",
      "user 100004 7 10", "back 1 3 0", "a 100005", "changing 100005", "t1 100007 100005 100008 100004 100003 100001",
      "a 100001", "a 100003", "with 100009 100008 100004 100003 100001", "a 100004", "p 100004 0",
      "user 100004 7 10", "back 1 3 0", "a 100008", "b 100005", "t2 100007 100009 100005 100008 100004 100003 100001",
      "done"}},
};

class VisitOrder : public ::testing::TestWithParam<GameCase> {};
TEST_P(VisitOrder, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Frame, VisitOrder, ::testing::ValuesIn(kVisitOrder), CaseName);

// ---------------------------------------------------------------------------
// Timelines: the stage after the begin step runs the moments an instance's
// position passes. Moments with time in [p, p + v) run forwards; going
// backwards, the moments with time in (p + v, p] run, newest first.

// A moment that prints its time.
std::pair<int32_t, std::string> Moment(int32_t time)
{
    return {time, R"(show_debug_message("m" + string(event_number));)"};
}

// One instance that runs tl_main, set up by `setup` in its create event, and
// prints its position in every step event; `more` runs after the print.
void TimelineGame(GameBuilder& b, const std::vector<std::pair<int32_t, std::string>>& moments, const std::string& setup,
                  int steps, const std::string& more = "")
{
    b.TimeLine("tl_main", moments);
    int a = b.Object("obj_t");
    b.On(a, EVENT_CREATE, 0, "steps = 0; timeline_index = tl_main; timeline_running = 1; " + setup);
    b.On(a, EVENT_STEP, ev_step_normal,
         R"(steps += 1; show_debug_message("s" + string(steps) + " " + string(timeline_position));)" + more +
             "if (steps == " + std::to_string(steps) + ") room = rm_end;");
    int r = b.Room("rm", std::nullopt);
    EndRoom(b);
    b.Place(r, a);
}

const GameCase kTimelines[] = {
    {"SpeedOneRunsEachMomentAsThePositionReachesIt",
     [](GameBuilder& b) { TimelineGame(b, {Moment(0), Moment(2)}, "", 3); },
     {"m0", "s1 1", "s2 2", "m2", "s3 3", "done"}},
    {"SpeedTwoRunsEveryMomentItPasses",
     [](GameBuilder& b) { TimelineGame(b, {Moment(0), Moment(1), Moment(2), Moment(3)}, "timeline_speed = 2;", 2); },
     {"m0", "m1", "s1 2", "m2", "m3", "s2 4", "done"}},
    {"SpeedZeroRunsTheMomentsAJumpOfThePositionSkipped",
     [](GameBuilder& b) {
         TimelineGame(b, {Moment(0), Moment(1), Moment(3)}, "timeline_speed = 0;", 3,
                      "if (steps == 1) timeline_position = 3;");
     },
     {"s1 0", "m0", "m1", "s2 3", "s3 3", "done"}},
    {"LoopingGoesBackToZeroPastTheLastMoment",
     [](GameBuilder& b) { TimelineGame(b, {Moment(0), Moment(2)}, "timeline_loop = 1;", 4); },
     {"m0", "s1 1", "s2 2", "m2", "s3 0", "m0", "s4 1", "done"}},
    {"NegativeSpeedRunsTheMomentsItPassesBackwards",
     [](GameBuilder& b) {
         TimelineGame(b, {Moment(0), Moment(2), Moment(3)}, "timeline_position = 3; timeline_speed = -1;", 4);
     },
     {"m3", "s1 2", "m2", "s2 1", "s3 0", "m0", "s4 -1", "done"}},
    {"NegativeLoopingWrapsToTheLastMoment",
     [](GameBuilder& b) {
         TimelineGame(b, {Moment(0), Moment(2)}, "timeline_position = 1; timeline_speed = -1; timeline_loop = 1;", 3);
     },
     {"s1 0", "m0", "s2 2", "m2", "s3 1", "done"}},
    {"AMomentThatMovesThePositionStopsTheAdvance",
     [](GameBuilder& b) {
         TimelineGame(b,
                      {Moment(0), {1, R"(show_debug_message("m1"); timeline_position = 5;)"}, Moment(5)}, "", 3);
     },
     {"m0", "s1 1", "m1", "s2 5", "m5", "s3 6", "done"}},
    {"StoppedTimelineStaysPut",
     [](GameBuilder& b) { TimelineGame(b, {Moment(0), Moment(1)}, "timeline_running = 0;", 2); },
     {"s1 0", "s2 0", "done"}},
    {"MomentsRunBetweenBeginStepAndAlarmsWithTheirEventValues",
     [](GameBuilder& b) {
         b.TimeLine("tl_other", {});
         TimelineGame(b,
                      {{0, R"(show_debug_message("m " + string(event_type) + " " + string(event_number) + " "
                          + string(event_object) + " " + string(object_index));)"}},
                      "alarm[0] = 1;", 1);
         b.On(0, EVENT_STEP, ev_step_begin, R"(show_debug_message("begin");)");
         b.On(0, EVENT_ALARM, 0, R"(show_debug_message("alarm");)");
     },
     {"begin", "m 100000 0 1 0", "alarm", "s1 1", "done"}},
    {"AScriptAddedAtATakenMomentReplacesItsAction",
     [](GameBuilder& b) {
         b.Script("scr_first", R"(show_debug_message("first " + string(event_number));)");
         b.Script("scr_second", R"(show_debug_message("second " + string(event_number));)");
         TimelineGame(b, {Moment(0), Moment(2)},
                      "timeline_moment_add_script(tl_main, 1, scr_first); timeline_moment_add_script(tl_main, 1, "
                      "scr_second); timeline_moment_add_script(tl_main, 2, scr_first);",
                      3);
     },
     {"m0", "s1 1", "second 1", "s2 2", "first 2", "s3 3", "done"}},
};

class Timelines : public ::testing::TestWithParam<GameCase> {};
TEST_P(Timelines, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Frame, Timelines, ::testing::ValuesIn(kTimelines), CaseName);

// A moment may change or delete its own time line while its code runs: the
// code finishes (the lines after the call print), later moments of a cleared
// or deleted line never run (a line without moments, like a deleted one,
// holds the position where it is), and a moment added in its place runs when
// the position reaches it. The neighbours keep working as before.
std::pair<int32_t, std::string> Freeing(int32_t time, const std::string& call)
{
    return {time, "show_debug_message(\"m" + std::to_string(time) + "\"); " + call +
                      " show_debug_message(\"after \" + string(timeline_exists(tl_main)) + \" \" + "
                      "string(timeline_size(tl_main)));"};
}

const GameCase kTimelinesChangedByTheirMoments[] = {
    {"AMomentClearingItsTimeline",
     [](GameBuilder& b) { TimelineGame(b, {Freeing(0, "timeline_clear(tl_main);"), Moment(1)}, "", 3); },
     {"m0", "after 1 0", "s1 1", "s2 1", "s3 1", "done"}},
    {"AMomentClearingItsOwnTime",
     [](GameBuilder& b) {
         TimelineGame(b, {Freeing(0, "timeline_moment_clear(tl_main, 0);"), Moment(1)}, "", 2);
     },
     {"m0", "after 1 1", "s1 1", "m1", "s2 2", "done"}},
    {"AMomentClearingItsOwnTimeWhileLaterMomentsRunInTheSameStep",
     [](GameBuilder& b) {
         TimelineGame(b, {Freeing(0, "timeline_moment_clear(tl_main, 0);"), Moment(1), Moment(2)},
                      "timeline_speed = 3;", 2);
     },
     {"m0", "after 1 2", "m1", "m2", "s1 3", "s2 6", "done"}},
    {"AMomentClearingItsOwnTimeGoingBackwards",
     [](GameBuilder& b) {
         TimelineGame(b, {Moment(0), Moment(1), Freeing(2, "timeline_moment_clear(tl_main, 2);")},
                      "timeline_position = 2; timeline_speed = -2;", 2);
     },
     {"m2", "after 1 2", "m1", "s1 0", "m0", "s2 -2", "done"}},
    {"AMomentDeletingItsTimeline",
     [](GameBuilder& b) { TimelineGame(b, {Freeing(0, "timeline_delete(tl_main);"), Moment(1)}, "", 3); },
     {"m0", "after 0 0", "s1 1", "s2 1", "s3 1", "done"}},
    {"AMomentDeletingItsTimelineWhileMoreMomentsWereDueInTheStep",
     [](GameBuilder& b) {
         TimelineGame(b, {Freeing(0, "timeline_delete(tl_main);"), Moment(1)}, "timeline_speed = 2;", 2);
     },
     {"m0", "after 0 0", "s1 2", "s2 2", "done"}},
    {"AMomentReplacingItsOwnActionWithAScript",
     [](GameBuilder& b) {
         b.Script("scr_then", R"(show_debug_message("script " + string(event_number));)");
         TimelineGame(b, {Freeing(0, "timeline_moment_add_script(tl_main, 0, scr_then);"), Moment(1)},
                      "timeline_loop = 1;", 3);
     },
     {"m0", "after 1 2", "s1 1", "m1", "s2 0", "script 0", "s3 1", "done"}},
    {"AMomentClearingItsTimelineAndAddingAScriptMoment",
     [](GameBuilder& b) {
         b.Script("scr_then", R"(show_debug_message("script " + string(event_number));)");
         TimelineGame(b,
                      {Freeing(0, "timeline_clear(tl_main); timeline_moment_add(tl_main, 1, \"\"); "
                                  "timeline_moment_add_script(tl_main, 1, scr_then);"),
                       Moment(1)},
                      "", 2);
     },
     {"m0", "after 1 1", "s1 1", "script 1", "s2 2", "done"}},
    {"AScriptCalledByTheMomentClearsTheTimeline",
     [](GameBuilder& b) {
         b.Script("scr_clear", R"(var keep; keep = "kept"; timeline_clear(tl_main); show_debug_message("script " + keep);)");
         TimelineGame(b, {Freeing(0, "scr_clear();"), Moment(1)}, "", 2);
     },
     {"m0", "script kept", "after 1 0", "s1 1", "s2 1", "done"}},
    {"AScriptCalledInsideWithInTheMomentDeletesTheTimeline",
     [](GameBuilder& b) {
         b.Script("scr_delete", R"(timeline_delete(tl_main); show_debug_message("script " + string(id));)");
         TimelineGame(b, {Freeing(0, "with (obj_t) { scr_delete(); show_debug_message(\"in with\"); }"), Moment(1)},
                      "", 2);
     },
     {"m0", "script 100001", "in with", "after 0 0", "s1 1", "s2 1", "done"}},
    {"TwoInstancesOnTheTimelineTheFirstDeletesIt",
     [](GameBuilder& b) {
         TimelineGame(b, {Freeing(0, "timeline_delete(tl_main);"), Moment(1)}, "", 2);
         b.Place(0, 0, 10, 0);
     },
     {"m0", "after 0 0", "s1 1", "s1 0", "s2 1", "done"}},
    {"AMomentDeletingAnotherTimeline",
     [](GameBuilder& b) {
         b.TimeLine("tl_other", {Moment(5)});
         TimelineGame(b, {Freeing(0, "timeline_delete(tl_other);"), Moment(1)}, "", 2);
     },
     {"m0", "after 1 2", "s1 1", "m1", "s2 2", "done"}},
    {"AMomentAddingALaterScriptMoment",
     [](GameBuilder& b) {
         b.Script("scr_then", R"(show_debug_message("script " + string(event_number));)");
         TimelineGame(b, {Freeing(0, "timeline_moment_add_script(tl_main, 2, scr_then);"), Moment(1)}, "", 3);
     },
     {"m0", "after 1 3", "s1 1", "m1", "s2 2", "script 2", "s3 3", "done"}},
};

class TimelinesChangedByTheirMoments : public ::testing::TestWithParam<GameCase> {};
TEST_P(TimelinesChangedByTheirMoments, FinishTheRunningMoment) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Frame, TimelinesChangedByTheirMoments, ::testing::ValuesIn(kTimelinesChangedByTheirMoments),
                         CaseName);

// Motion: an instance that stands still for steps and then starts moving
// (by its own step, by motion_set, by gravity another instance gives it, by
// a path, by being activated again) moves in the very step it starts, and
// one that stops stays where it stopped. Each row prints positions in the
// end step, after the motion of that step.
const GameCase kMotion[] = {
    {"StartsAndStopsByItsOwnStep",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "t = 0;");
         b.On(a, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 2) hspeed = 3;
             if (t == 3) hspeed = 0;
             if (t == 4) motion_set(0, 2);
             if (t == 5) speed = 0;
             if (t == 7) { speed = 4; friction = 1; })");
         b.On(a, EVENT_STEP, ev_step_end, R"(show_debug_message(string(t) + " " + string(x)); if (t == 11) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 100, 100);
     },
     // Friction takes 1 off the speed before each move: 3, 2, 1, then 0.
     {"1 100", "2 103", "3 103", "4 105", "5 105", "6 105", "7 108", "8 110", "9 111", "10 111", "11 111", "done"}},
    {"GravityGivenByAnotherInstanceAndAPath",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         int ball = b.Object("obj_ball");
         b.On(a, EVENT_CREATE, 0, R"(
             t = 0;
             p = path_add();
             path_add_point(p, 0, 0, 100);
             path_add_point(p, 30, 0, 100);
             path_set_closed(p, false);)");
         b.On(a, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 2) with (obj_ball) gravity = 1;
             if (t == 4) with (obj_ball) { gravity = 0; vspeed = 0; }
             if (t == 6) path_start(p, 10, 0, 0);)");
         b.On(a, EVENT_OTHER, ev_end_of_path, R"(show_debug_message("path end " + string(x));)");
         b.On(a, EVENT_STEP, ev_step_end, R"(
             show_debug_message(string(t) + " " + string(x) + " " + string(obj_ball.y));
             if (t == 10) room = rm_end;)");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, a, 100, 100);
         b.Place(r, ball, 200, 100);
     },
     {"1 100 100", "2 100 101", "3 100 103", "4 100 103", "5 100 103", "6 110 103", "7 120 103", "path end 130",
      "8 130 103", "9 130 103", "10 130 103", "done"}},
    {"AMovingInstanceActivatedAgainMovesOn",
     [](GameBuilder& b) {
         int ctl = b.Object("obj_ctl");
         int a = b.Object("obj_a");
         b.On(ctl, EVENT_CREATE, 0, "t = 0;");
         b.On(ctl, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 2) instance_deactivate_object(obj_a);
             if (t == 5) instance_activate_object(obj_a);)");
         b.On(ctl, EVENT_STEP, ev_step_end, R"(
             var s; s = string(t);
             with (obj_a) s += " " + string(x);
             show_debug_message(s);
             if (t == 7) room = rm_end;)");
         b.On(a, EVENT_CREATE, 0, "hspeed = 2;");
         int r = b.Room("rm", std::nullopt);
         EndRoom(b);
         b.Place(r, ctl, 0, 0);
         b.Place(r, a, 100, 100);
     },
     // While it is away the room has nothing that moves; back, it moves on
     // from where it stood.
     {"1 102", "2", "3", "4", "5 104", "6 106", "7 108", "done"}},
};

class Motion : public ::testing::TestWithParam<GameCase> {};
TEST_P(Motion, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Frame, Motion, ::testing::ValuesIn(kMotion), CaseName);

} // namespace
