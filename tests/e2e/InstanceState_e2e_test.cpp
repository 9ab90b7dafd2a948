// The state few instances use (alarms, path and time line state) end to end:
// an instance gets it on its first write, and an instance that never wrote
// it reads the defaults. Each row prints that state as a game sees it after
// a save and load, an instance_copy, an instance_change and a deactivation,
// for an instance that wrote it and one that did not.
#include "e2e/GameBuilder.h"

#include <cstdlib>
#include <string>

namespace {

using e2e::GameBuilder;
using e2e::GameCase;

// "<tag> alarm <alarm[3]> tl <index> <position> <speed> <loop> path <scale>
// <orientation> <endaction> <position>" for the instance running it.
constexpr const char* kShow =
    "show_debug_message(tag + \" alarm \" + string(alarm[3]) + \" tl \" + string(timeline_index) + \" \""
    " + string(timeline_position) + \" \" + string(timeline_speed) + \" \" + string(timeline_loop) + \" path \""
    " + string(path_scale) + \" \" + string(path_orientation) + \" \" + string(path_endaction) + \" \""
    " + string(path_position));";

// Writes every field kShow prints.
constexpr const char* kWrite = "alarm[3] = 40; timeline_index = 0; timeline_position = 5; timeline_speed = 2;"
                               "timeline_loop = true; path_scale = 3; path_orientation = 45; path_endaction = 2;"
                               "path_position = 0.25;";

const std::string kWritten = " alarm 40 tl 0 5 2 1 path 3 45 2 0.25";
const std::string kDefaults = " alarm -1 tl -1 0 1 0 path 1 0 0 0";

// Every test process saves into a save area of its own.
class InstanceStateE2E : public ::testing::TestWithParam<GameCase> {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("XDG_DATA_HOME", dir, 1);
    }
    void TearDown() override
    {
        std::string cleanup = std::string("rm -rf ") + dir;
        EXPECT_EQ(std::system(cleanup.c_str()), 0);
    }
    char dir[32] = "/tmp/fwstatee2eXXXXXX";
};

// Two things: "w" wrote the state in its create event, "d" did not. A
// controller placed after them runs the row's code in its create event, or
// in its step when `step` is set.
void TwoThings(GameBuilder& b, const std::string& code, bool step)
{
    int32_t thing = b.Object("o_thing");
    b.Object("o_other"); // what a thing changes into
    int32_t ctl = b.Object("o_ctl");
    b.TimeLine("tl_one", {{100, "show_debug_message(\"moment\");"}});
    b.On(thing, EVENT_CREATE, 0, std::string("if (x == 10) { tag = \"w\"; ") + kWrite + " } else tag = \"d\";");
    if (step) {
        b.On(ctl, EVENT_CREATE, 0, "n = 0;");
        b.On(ctl, EVENT_STEP, ev_step_normal, code);
    } else {
        b.On(ctl, EVENT_CREATE, 0, code);
    }
    int32_t play = b.Room("rm_play", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(play, thing, 10, 20);
    b.Place(play, thing, 30, 20);
    b.Place(play, ctl);
}

const GameCase kCases[] = {
    // The save holds the written state and the defaults; the load brings
    // them back over what the things wrote in between (the thing that had
    // none has one by then). Whether the step runs after the load is told
    // by a path resource, which a save does not hold.
    {"SavedAndLoaded",
     [](GameBuilder& b) {
         TwoThings(b,
                   std::string("if (path_exists(0)) {"
                               "  with (o_thing) if (tag == \"w\") ") +
                       kShow + " with (o_thing) if (tag == \"d\") " + kShow +
                       "  room_goto(rm_end);"
                       "} else {"
                       "  game_save(\"state.sav\");"
                       "  with (o_thing) { alarm[3] = 7; timeline_index = -1; timeline_position = 1; path_scale = 9;"
                       "    path_position = 0.75; }"
                       "  with (o_thing) if (tag == \"d\") " +
                       kShow +
                       "  game_load(\"state.sav\");"
                       "  path_add();"
                       "}",
                   true);
     },
     {"d alarm 7 tl -1 1 1 0 path 9 0 0 0.75", "w" + kWritten, "d" + kDefaults, "done"}},
    // A copy has the state of its source and a side record of its own: a
    // write to the copy leaves the source as it was.
    {"CopiedByInstanceCopy",
     [](GameBuilder& b) {
         TwoThings(b,
                   std::string("with (o_thing) if (tag == \"w\") { c = instance_copy(false); c.tag = \"w copy\";"
                               "  with (c) ") +
                       kShow + " c.alarm[3] = 5; c.path_scale = 8; " + kShow +
                       " }"
                       "with (o_thing) if (tag == \"d\") { c = instance_copy(false); c.tag = \"d copy\"; with (c) " +
                       kShow + " }" + "room_goto(rm_end);",
                   false);
     },
     {"w copy" + kWritten, "w" + kWritten, "d copy" + kDefaults, "done"}},
    // instance_change keeps the state (and the changed instance runs its
    // new object's events); a deactivated and reactivated instance too.
    {"KeptAcrossInstanceChangeAndDeactivation",
     [](GameBuilder& b) {
         TwoThings(b,
                   std::string("n += 1;"
                               "if (n == 1) {"
                               "  instance_deactivate_object(o_thing); instance_activate_object(o_thing);"
                               "  with (o_thing) if (tag == \"w\") instance_change(o_other, false);"
                               "} else {"
                               "  with (o_other) ") +
                       kShow + " with (o_thing) " + kShow + " room_goto(rm_end);}",
                   true);
     },
     {"w" + kWritten, "d" + kDefaults, "done"}},
};

TEST_P(InstanceStateE2E, PrintsTheState) { e2e::RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(InstanceState, InstanceStateE2E, ::testing::ValuesIn(kCases), e2e::CaseName);

// User variables past what an instance first holds: things whose create
// event sets four variables (the later ones made after the object's
// instances were seen to hold four, so in their records) gain five more at
// run time, by variable_local_set and by plain assignment, and keep all
// nine through a save and load, an instance_copy, an instance_change and a
// deactivation. Each line: a b c d e f g h i of one thing.
constexpr const char* kShowNine =
    "show_debug_message(string(a) + \" \" + string(b) + \" \" + string(c) + \" \" + string(d) + \" \" + string(e)"
    " + \" \" + string(f) + \" \" + g + \" \" + string(h) + \" \" + string(i));";
constexpr const char* kAddFive = "with (o_thing) { variable_local_set(\"e\", a * 10); f = a * 20;"
                                 " g = \"g\" + string(a); variable_local_set(\"h\", a * 40); i = a * 50; }";

// Things at x 10 and 30 in the room, 50 and 70 made by the controller's
// create event; the controller runs the row's code in its step.
void NineVariables(GameBuilder& b, const std::string& step)
{
    int32_t thing = b.Object("o_thing");
    b.Object("o_other");
    int32_t ctl = b.Object("o_ctl");
    b.On(thing, EVENT_CREATE, 0, "a = x; b = x + 1; c = x + 2; d = x + 3;");
    b.On(ctl, EVENT_CREATE, 0, "n = 0; instance_create(50, 0, o_thing); instance_create(70, 0, o_thing);");
    b.On(ctl, EVENT_STEP, ev_step_normal, step);
    int32_t play = b.Room("rm_play", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(play, thing, 10, 20);
    b.Place(play, thing, 30, 20);
    b.Place(play, ctl);
}

// Shows the things (of `object`) in the order of their a.
std::string ShowInOrder(const char* object)
{
    return std::string("for (global.k = 10; global.k <= 90; global.k += 20) with (") + object +
           ") if (a == global.k) " + kShowNine;
}

// Things made and destroyed by the hundred over several steps, so that new
// ones take the records of destroyed ones: each thing's create event sets
// its four variables and its gravity direction from a running number, and a
// thing gains a fifth variable, e, = 1 just before it is destroyed (a
// variable never set reads 0). The things are reached through `over`: their
// object, or a parent of it. A line: "<tag> <things> <sum of a> <things whose
// variables and gravity direction agree with their a> <things whose e is 1>".
std::string ShowChurn(const std::string& over)
{
    return "global.cnt = 0; global.sum = 0; global.ok = 0; global.stale = 0;"
           "with (" + over + ") { global.cnt += 1; global.sum += a;"
           "  if (b == a * 2 && c == \"t\" + string(a) && d == a mod 7 && gravity_direction == a mod 360) global.ok += 1;"
           "  if (e == 1) global.stale += 1; }"
           "show_debug_message(tag + \" \" + string(global.cnt) + \" \" + string(global.sum) + \" \" + string(global.ok)"
           " + \" \" + string(global.stale));";
}

void Churn(GameBuilder& b, bool underParent)
{
    const int32_t parent = underParent ? b.Object("o_base") : -100;
    const std::string over = underParent ? "o_base" : "o_thing";
    int32_t thing = b.Object("o_thing", parent);
    int32_t ctl = b.Object("o_ctl");
    b.On(thing, EVENT_CREATE, 0,
         "a = global.next; global.next += 1; b = a * 2; c = \"t\" + string(a); d = a mod 7;"
         "gravity_direction = a mod 360;");
    b.On(ctl, EVENT_CREATE, 0, "global.next = 0; n = 0; repeat (300) instance_create(0, 0, o_thing);");
    // Steps 1-3: a third of the things go (by their a and the step) and 150
    // come; step 4 shows and saves; step 5 destroys half and makes 100 more,
    // then loads; the step after the load shows again.
    b.On(ctl, EVENT_STEP, ev_step_normal,
         std::string("n += 1;"
                     "if (path_exists(0)) { tag = \"after\";") +
             ShowChurn(over) +
             " room_goto(rm_end);"
             "} else if (n <= 3) {"
             "  with (" + over + ") if ((a + other.n) mod 3 == 0) { e = 1; instance_destroy(); }"
             "  repeat (150) instance_create(0, 0, o_thing);"
             "} else if (n == 4) { tag = \"before\";" +
             ShowChurn(over) +
             "  game_save(\"churn.sav\");"
             "} else {"
             "  with (" + over + ") if (a mod 2 == 0) { e = 1; instance_destroy(); }"
             "  repeat (100) instance_create(0, 0, o_thing);"
             "  game_load(\"churn.sav\"); path_add();"
             "}");
    int32_t play = b.Room("rm_play", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(play, ctl);
}

const GameCase kNineCases[] = {
    // Records of destroyed things are taken by new ones across steps: none
    // holds a variable of the thing before it, and the save holds every
    // thing with its own variables.
    {"ManyDestroyedAndMadeAcrossStepsSavedAndLoaded", [](GameBuilder& b) { Churn(b, false); },
     {"before 300 172450 300 0", "after 300 172450 300 0", "done"}},
    // The same with the things' object under a parent, every walk over them
    // through the parent's list.
    {"ManyChildrenOfAParentDestroyedAndMadeSavedAndLoaded", [](GameBuilder& b) { Churn(b, true); },
     {"before 300 172450 300 0", "after 300 172450 300 0", "done"}},
    // The save holds the nine; what changed after it is gone after the load.
    {"NineSavedAndLoaded",
     [](GameBuilder& b) {
         NineVariables(b, std::string("if (path_exists(0)) {") + ShowInOrder("o_thing") +
                              "  room_goto(rm_end);"
                              "} else {" +
                              kAddFive +
                              "  game_save(\"nine.sav\");"
                              "  with (o_thing) { a = -1; e = -5; i = -9; }"
                              "  game_load(\"nine.sav\");"
                              "  path_add();"
                              "}");
     },
     {"10 11 12 13 100 200 g10 400 500", "30 31 32 33 300 600 g30 1200 1500", "50 51 52 53 500 1000 g50 2000 2500",
      "70 71 72 73 700 1400 g70 2800 3500", "done"}},
    // A variable made after the save is gone after the load (it reads as
    // never set), and one changed after it has its saved value again.
    {"MadeAfterTheSaveGoneAfterTheLoad",
     [](GameBuilder& b) {
         NineVariables(b, std::string("if (path_exists(0)) {"
                                      "  with (o_thing) show_debug_message(string(a) + \" \" + string(late) + \" \" + string(b));"
                                      "  room_goto(rm_end);"
                                      "} else {"
                                      "  game_save(\"late.sav\");"
                                      "  with (o_thing) { late = 7; b = -1; }"
                                      "  game_load(\"late.sav\");"
                                      "  path_add();"
                                      "}"));
     },
     {"70 0 71", "50 0 51", "30 0 31", "10 0 11", "done"}},
    // A copy holds the nine of its source; a changed thing and the
    // deactivated and reactivated ones keep theirs.
    {"NineCopiedChangedAndReactivated",
     [](GameBuilder& b) {
         NineVariables(b, std::string("n += 1;"
                                      "if (n == 1) {") +
                              kAddFive +
                              "  instance_deactivate_object(o_thing); instance_activate_object(o_thing);"
                              "  with (o_thing) if (a == 10) with (instance_copy(false)) a = 90;"
                              "  with (o_thing) if (a == 30) instance_change(o_other, false);"
                              "} else {" +
                              ShowInOrder("o_thing") + ShowInOrder("o_other") + " room_goto(rm_end);}");
     },
     {"10 11 12 13 100 200 g10 400 500", "50 51 52 53 500 1000 g50 2000 2500", "70 71 72 73 700 1400 g70 2800 3500",
      "90 11 12 13 100 200 g10 400 500", "30 31 32 33 300 600 g30 1200 1500", "done"}},
};

class InstanceVariablesE2E : public InstanceStateE2E {};
TEST_P(InstanceVariablesE2E, KeepsEveryVariable) { e2e::RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(InstanceVariables, InstanceVariablesE2E, ::testing::ValuesIn(kNineCases), e2e::CaseName);

} // namespace
