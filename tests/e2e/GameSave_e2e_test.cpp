// Game save and load end to end: source-text games save in one step, change
// their state, ask for the load and print what the next step sees.
//
// Whether a step runs before or after the load is told by a path resource:
// resources are not part of a save, so the path a step adds right after
// game_load is still there when the loaded state runs.
#include "e2e/GameBuilder.h"

#include <cstdlib>
#include <string>

namespace {

using e2e::GameBuilder;
using e2e::GameCase;

// Each test process saves into a save area of its own.
class GameSaveE2E : public ::testing::TestWithParam<GameCase> {
protected:
    // mkdtemp fills in the six X's of dir in place, and XDG_DATA_HOME then points into that fresh
    // directory for the runners started later from this process, so the saves of one row never
    // meet those of another.
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the row's body, so no game runs
        // without its own save area.
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The third argument 1 overwrites the value the previous row set; this fixture never
        // unsets it.
        setenv("XDG_DATA_HOME", dir, 1);
    }
    void TearDown() override
    {
        // Removes the whole temporary directory with all that the runner saved in it; dir is only
        // the template's fixed characters plus six from mkdtemp, so the shell command needs no
        // quoting.
        std::string cleanup = std::string("rm -rf ") + dir;
        EXPECT_EQ(std::system(cleanup.c_str()), 0);
    }
    // A writable array because mkdtemp rewrites it; 32 bytes hold the 20 characters of the
    // template and the terminator.
    char dir[32] = "/tmp/fwsavee2eXXXXXX";
};

// RunCase builds each row once and runs it on both executors; every build starts from a new
// GameBuilder, so objects and rooms count from 0 and instance ids from 100001.
const GameCase kCases[] = {
    {"StateAsSavedComesBackAtTheStartOfTheNextStep",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         int32_t thing = b.Object("o_thing");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         // Values of several kinds go through the save: a text, a 1-D array holding a number and a
         // text, a 2-D array, a number past 32 bits (12345678901) and an alarm.
         b.On(thing, EVENT_CREATE, 0,
              "hp = 3; name = \"alpha\"; arr[0] = 1; arr[1] = \"two\"; grid[1, 2] = 2.5; big = 12345678901;"
              "alarm[0] = 50;");
         // This line never shows in the expected output: the alarm[0] = 1 set after the save is
         // undone by the load, and the saved countdown has not run out when the row leaves for
         // rm_end.
         b.On(thing, EVENT_ALARM, 0, "show_debug_message(\"alarm ran\");");
         // Runs before the normal step of the same step; its line, right after the one printed
         // after game_load, shows that the loaded score is already in place when the next step
         // begins.
         b.On(ctl, EVENT_STEP, ev_step_begin,
              "if (path_exists(0)) show_debug_message(\"begin step sees score \" + string(score));");
         // The print after game_load still shows 99 because the load takes effect only after the
         // event that asks for it. In the next step the thing shows alarm 48, two below the 50 set
         // at creation; things 1 shows that both instances made after the save are gone; and the
         // new instance gets 100003, the id after the saved last id, not one after the discarded
         // 100003 and 100004.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  show_debug_message(\"lives \" + string(lives) + \" health \" + string(health) + \" \" + caption_lives);"
              "  show_debug_message(\"global \" + global.g + \" \" + string(global.list[2]));"
              "  show_debug_message(\"things \" + string(instance_number(o_thing)));"
              "  with (o_thing) show_debug_message(string(id) + \" at \" + string(x) + \",\" + string(y) + \" hp \""
              "    + string(hp) + \" \" + name + \" \" + string(arr[1]) + \" \" + string(grid[1, 2]) + \" \" + string(big)"
              "    + \" alarm \" + string(alarm[0]) + \" depth \" + string(depth));"
              "  show_debug_message(\"next id \" + string(instance_create(0, 0, o_thing)));"
              "  room_goto(rm_end);"
              "} else if (n == 0) {"
              "  n = 1;"
              "  score = 10; lives = 2; health = 55.5; caption_lives = \"Ships \";"
              "  global.g = \"saved\"; global.list[2] = 7;"
              "  with (o_thing) { x = 15; depth = -4; }"
              "  game_save(\"slot.sav\");"
              "  score = 99; lives = 9; health = 1; caption_lives = \"changed\";"
              "  global.g = \"changed\"; global.list[2] = -1;"
              "  with (o_thing) { x = 500; hp = 0; name = \"changed\"; arr[1] = 0; alarm[0] = 1; }"
              "  instance_create(1, 1, o_thing); instance_create(2, 2, o_thing);"
              "  game_load(\"slot.sav\");"
              "  path_add();"
              "  show_debug_message(\"after game_load score \" + string(score));"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         // o_ctl is placed first and gets id 100001, so o_thing is 100002, the id the printing
         // step shows; it starts at 10,20, and only x = 15 of the moves is saved.
         b.Place(play, ctl);
         b.Place(play, thing, 10, 20);
     },
     {"after game_load score 99", "begin step sees score 10", "lives 2 health 55.50 Ships ", "global saved 7",
      "things 1", "100002 at 15,20 hp 3 alpha two 2.50 12345678901 alarm 48 depth -4", "next id 100003", "done"}},

    // Fourteen variables of an instance: more than a variable list keeps
    // inside itself, so the last ones are in its buckets. They are read and
    // written by the step, copied with the instance, saved and loaded back.
    {"ManyVariablesOfAnInstanceAreCopiedSavedAndLoaded",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         int32_t thing = b.Object("o_thing");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         // Twelve numbers, a text and an array make the fourteen variables; v0 to v11 start equal
         // to their own index, so each printed value shows which variable it came from.
         b.On(thing, EVENT_CREATE, 0,
              "v0 = 0; v1 = 1; v2 = 2; v3 = 3; v4 = 4; v5 = 5; v6 = 6; v7 = 7; v8 = 8; v9 = 9; v10 = 10; v11 = 11;"
              "s = \"text\"; arr[2] = 5;");
         // Values before the save: v0 0 + 100 = 100, v11 11 + 100 = 111, v10 = -10, x 10 + 111 =
         // 121, s becomes text!, arr[2] 5 + 1 = 6. Inside with (t), other is o_ctl, so copied is
         // kept on the controller; the copy, made after those changes, gets id 100003 and the same
         // values, except v5 and v9, which are set on it before the save. What is changed after
         // the save is undone by the load.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  with (o_thing) show_debug_message(string(id) + \": \" + string(v0) + \" \" + string(v1) + \" \""
              "    + string(v2) + \" \" + string(v3) + \" \" + string(v4) + \" \" + string(v5) + \" \" + string(v6) + \" \""
              "    + string(v7) + \" \" + string(v8) + \" \" + string(v9) + \" \" + string(v10) + \" \" + string(v11)"
              "    + \" \" + s + \" \" + string(arr[2]) + \" x \" + string(x));"
              "  room_goto(rm_end);"
              "} else if (n == 0) {"
              "  n = 1;"
              "  with (o_thing) { v0 += 100; v11 += 100; v10 = -v10; x += v11; s += \"!\"; arr[2] += 1; }"
              "  t = instance_find(o_thing, 0);"
              "  with (t) other.copied = instance_copy(false);"
              "  copied.v5 = -5; copied.v9 = \"nine\";"
              "  game_save(\"many.sav\");"
              "  with (o_thing) { v0 = -1; v11 = -1; v10 = 0; s = \"changed\"; arr[2] = 0; }"
              "  game_load(\"many.sav\");"
              "  path_add();"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
         b.Place(play, thing, 10, 20);
     },
     {"100002: 100 1 2 3 4 5 6 7 8 9 -10 111 text! 6 x 121",
      "100003: 100 1 2 3 4 -5 6 7 8 nine -10 111 text! 6 x 121", "done"}},

    {"RoomsInPlayComeBackAndThePersistentOneIsReentered",
     [](GameBuilder& b) {
         // o_ctl is persistent, so its n keeps counting across the room changes, as the expected n
         // 3 shows.
         int32_t ctl = b.Object("o_ctl", -100, 0, true);
         int32_t thing = b.Object("o_thing");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         b.On(thing, EVENT_CREATE, 0, "show_debug_message(\"thing created in \" + string(room));");
         // Trace: step one in rm_a (n 1) moves the thing to x 11 and goes to rm_b; step two in
         // rm_b (n 2) saves, loads, adds the path and asks for rm_a; the loaded step three is back
         // in rm_b with n 2 + 1 = 3 and goes to rm_a, where the kept thing is printed with no
         // second creation line.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "n += 1;"
              "if (path_exists(0)) {"
              "  if (room == rm_b) {"
              "    show_debug_message(\"loaded into \" + string(room) + \" n \" + string(n));"
              "    room_goto(rm_a);"
              "  } else {"
              "    with (o_thing) show_debug_message(\"kept thing at \" + string(x));"
              "    room_goto(rm_end);"
              "  }"
              "} else if (room == rm_a) {"
              "  with (o_thing) x = 11;"
              "  room_goto(rm_b);"
              "} else {"
              "  game_save(\"rooms.sav\");"
              "  game_load(\"rooms.sav\");"
              "  path_add();"
              "  room_goto(rm_a);"
              "}");
         // Room indices follow the order of creation: rm_a 0, rm_b 1, rm_end 2, which is what
         // string(room) prints.
         int32_t a = b.Room("rm_a", std::nullopt, true);
         int32_t bRoom = b.Room("rm_b", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(a, ctl);
         b.Place(a, thing, 10, 0);
         (void)bRoom;
     },
     // The load undoes the move to rm_a made at the end of the saving frame;
     // rm_a comes back from the save with its thing, and entering it again
     // does not build it anew.
     {"thing created in 0", "loaded into 1 n 3", "kept thing at 11", "done"}},

    {"DeactivatedInstancesComeBackDeactivated",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         int32_t thing = b.Object("o_thing");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         // Trace: step one deactivates both things (n 1); step two sets n 2, saves while they are
         // inactive, activates them, asks for the load and prints; step three, in the loaded
         // state, counts 0 active things and activates them; step four counts 2.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  if (n == 2) {"
              "    show_debug_message(\"active things \" + string(instance_number(o_thing)));"
              "    instance_activate_all(); n = 3;"
              "  } else {"
              "    show_debug_message(\"after activation \" + string(instance_number(o_thing)));"
              "    room_goto(rm_end);"
              "  }"
              "} else if (n == 0) {"
              "  instance_deactivate_object(o_thing); n = 1;"
              "} else {"
              "  n = 2; game_save(\"deact.sav\"); instance_activate_all(); game_load(\"deact.sav\"); path_add();"
              "  show_debug_message(\"saved while deactivated\");"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
         // Two things, so the last count of 2 shows that both came back.
         b.Place(play, thing);
         b.Place(play, thing);
     },
     {"saved while deactivated", "active things 0", "after activation 2", "done"}},

    {"TwoLoadsInOneStepTheFirstWins",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         // Three loads are asked for in one event: one.sav holds score 1, two.sav score 2, and
         // missing.sav was never written; the printed score 1 shows that only the first request is
         // carried out.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  show_debug_message(\"score \" + string(score));"
              "  room_goto(rm_end);"
              "} else if (n == 0) {"
              "  n = 1;"
              "  score = 1; game_save(\"one.sav\");"
              "  score = 2; game_save(\"two.sav\");"
              "  game_load(\"one.sav\"); game_load(\"two.sav\"); game_load(\"missing.sav\");"
              "  path_add();"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"score 1", "done"}},

    {"NamesOutsideTheSaveAreaAreRefused",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         // No create event sets n here: the else branch runs once, because with no load replacing
         // the state, the path added in it exists in every later step. Both saves print -1, and
         // score 4 is what the next step still sees.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  show_debug_message(\"score \" + string(score));"
              "  room_goto(rm_end);"
              "} else {"
              "  score = 3;"
              "  show_debug_message(string(game_save(\"../up.sav\")) + \" \" + string(game_save(\"/tmp/fw_abs.sav\")));"
              "  score = 4;"
              "  game_load(\"../up.sav\");"
              "  path_add();"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     // Nothing was written, so nothing is loaded.
     {"-1 -1", "score 4", "done"}},

    // The global variable built-ins keep a value under a built-in
    // variable's name in the global list; a save keeps it with the other
    // globals, and the built-in variable itself keeps its own value.
    {"GlobalsUnderBuiltInNamesAreSavedAndLoaded",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         // score = 2 sets the built-in variable, while variable_global_set("score", 55) makes a
         // separate global under the same name; after the save all three globals are set to 1, and
         // the load brings back 8, 55 and 7 with the built-in score still 2.
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  show_debug_message(string(variable_global_get(\"x\")) + \" \" + string(variable_global_get(\"score\"))"
              "    + \" \" + string(global.g) + \" score \" + string(score));"
              "  room_goto(rm_end);"
              "} else if (n == 0) {"
              "  n = 1; score = 2;"
              "  variable_global_set(\"x\", 8); variable_global_set(\"score\", 55); global.g = 7;"
              "  game_save(\"slot.sav\");"
              "  variable_global_set(\"x\", 1); variable_global_set(\"score\", 1); global.g = 1;"
              "  game_load(\"slot.sav\");"
              "  path_add();"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"8 55 7 score 2", "done"}},
};

// Each row of kCases becomes one test named by CaseName after its name field, so row names must be
// unique and made only of letters, digits and underscores.
TEST_P(GameSaveE2E, PrintsTheRestoredState) { e2e::RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(GameSave, GameSaveE2E, ::testing::ValuesIn(kCases), e2e::CaseName);

} // namespace
