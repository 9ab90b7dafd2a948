// Objects deleted while the game runs, end to end: an object deleted in its
// own create, step, draw or destroy event, in a parent's event reached
// through event_inherited, or in an event run by event_perform_object. The
// event's code finishes (the lines after the call print); later steps find
// the object gone and run none of its events, while its instances stay in
// the room. Beside them, the neighbours that keep working as before.
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

// A controller that counts the steps, prints the room's instance count in
// each and moves to the room that ends the run after three steps. Objects
// made before it run their step events before its own.
void Controller(GameBuilder& b, int32_t room)
{
    int c = b.Object("obj_ctl");
    b.On(c, EVENT_CREATE, 0, "steps = 0;");
    b.On(c, EVENT_STEP, ev_step_normal, R"(
        steps += 1;
        show_debug_message("c" + string(steps) + " " + string(instance_count));
        if (steps == 3) room = rm_end;)");
    b.Place(room, c);
}

int32_t Rooms(GameBuilder& b)
{
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", "show_debug_message(\"done\");");
    return r;
}

const char* kDeleteSelf =
    R"(object_delete(obj_a); show_debug_message("after " + string(object_exists(obj_a)));)";

const GameCase kDeletedWhileRunning[] = {
    {"InItsOwnCreateEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, std::string(R"(show_debug_message("create a");)") + kDeleteSelf);
         b.On(a, EVENT_STEP, ev_step_normal, R"(show_debug_message("step a");)");
         int r = Rooms(b);
         b.Place(r, a);
         Controller(b, r);
     },
     {"create a", "after 0", "c1 2", "c2 2", "c3 2", "done"}},
    {"InItsOwnStepEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_STEP, ev_step_normal,
              std::string(R"(var before; before = "step a"; show_debug_message(before);)") + kDeleteSelf);
         int r = Rooms(b);
         b.Place(r, a);
         b.Place(r, a);
         Controller(b, r);
     },
     {"step a", "after 0", "c1 3", "c2 3", "c3 3", "done"}},
    {"InItsOwnDrawEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_DRAW, ev_draw_normal, std::string(R"(show_debug_message("draw a");)") + kDeleteSelf);
         int r = Rooms(b);
         b.Place(r, a);
         Controller(b, r);
     },
     {"c1 2", "draw a", "after 0", "c2 2", "c3 2", "done"}},
    {"InItsOwnDestroyEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_STEP, ev_step_normal, "instance_destroy();");
         b.On(a, EVENT_DESTROY, 0, std::string(R"(show_debug_message("destroy a");)") + kDeleteSelf);
         int r = Rooms(b);
         b.Place(r, a);
         Controller(b, r);
     },
     // The destroyed instance leaves the room at the end of the step.
     {"destroy a", "after 0", "c1 2", "c2 1", "c3 1", "done"}},
    {"TheParentInItsEventReachedThroughEventInherited",
     [](GameBuilder& b) {
         int p = b.Object("obj_p");
         b.On(p, EVENT_STEP, ev_step_normal,
              R"(show_debug_message("parent"); object_delete(obj_p); show_debug_message("parent after");)");
         int c = b.Object("obj_c", p);
         b.On(c, EVENT_STEP, ev_step_normal, R"(event_inherited(); show_debug_message("child after");)");
         int r = Rooms(b);
         b.Place(r, c);
         Controller(b, r);
     },
     {"parent", "parent after", "child after", "c1 2", "child after", "c2 2", "child after", "c3 2", "done"}},
    {"TheChildInItsParentsEventReachedThroughEventInherited",
     [](GameBuilder& b) {
         int p = b.Object("obj_p");
         b.On(p, EVENT_STEP, ev_step_normal,
              R"(show_debug_message("parent"); object_delete(object_index); show_debug_message("parent after");)");
         int c = b.Object("obj_c", p);
         b.On(c, EVENT_STEP, ev_step_normal,
              R"(var mark; mark = "child after"; event_inherited(); show_debug_message(mark);)");
         int r = Rooms(b);
         b.Place(r, c);
         Controller(b, r);
     },
     {"parent", "parent after", "child after", "c1 2", "c2 2", "c3 2", "done"}},
    {"InAnEventRunByEventPerformObject",
     [](GameBuilder& b) {
         int o = b.Object("obj_b");
         b.On(o, EVENT_OTHER, ev_user0,
              R"(show_debug_message("user"); object_delete(obj_b); show_debug_message("user after");)");
         int r = Rooms(b);
         int c = b.Object("obj_ctl");
         b.On(c, EVENT_CREATE, 0, "steps = 0;");
         b.On(c, EVENT_STEP, ev_step_normal, R"(
             steps += 1;
             event_perform_object(obj_b, ev_other, ev_user0);
             show_debug_message("back " + string(steps));
             if (steps == 2) room = rm_end;)");
         b.Place(r, c);
     },
     {"user", "user after", "back 1", "back 2", "done"}},
    // The neighbours.
    {"AnotherObjectWithAnInstance",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_STEP, ev_step_normal,
              R"(if (object_exists(obj_b)) { object_delete(obj_b); show_debug_message("b " + string(object_exists(obj_b))); })");
         int o = b.Object("obj_b");
         b.On(o, EVENT_STEP, ev_step_normal, R"(show_debug_message("step b");)");
         int r = Rooms(b);
         b.Place(r, a);
         b.Place(r, o);
         Controller(b, r);
     },
     {"b 0", "c1 3", "c2 3", "c3 3", "done"}},
    {"ItsOwnEventClearedInTheEvent",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_STEP, ev_step_normal,
              R"(show_debug_message("step a"); object_event_clear(obj_a, ev_step, ev_step_normal); show_debug_message("after");)");
         int r = Rooms(b);
         b.Place(r, a);
         Controller(b, r);
     },
     {"step a", "after", "c1 2", "step a", "after", "c2 2", "step a", "after", "c3 2", "done"}},
    {"TheRoomsCodeReplacedInTheRoomsOwnCreationCode",
     [](GameBuilder& b) {
         int r = b.Room("rm", std::string(R"(show_debug_message("room code"); room_set_code(rm, 'show_debug_message("new");'); show_debug_message("room after");)"));
         Controller(b, r);
     },
     // A headless run ends in the first room with creation code.
     {"room code", "room after"}},
};

class DeletedWhileRunning : public ::testing::TestWithParam<GameCase> {};
TEST_P(DeletedWhileRunning, TheRunningCodeFinishes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Objects, DeletedWhileRunning, ::testing::ValuesIn(kDeletedWhileRunning), CaseName);

} // namespace
