// The carried game's five event scripts, run by the runner on the embedded
// data file: the start, the automata's moves, turns and bounces, new automata,
// the mouse and keyboard, and the drawing switch.
#include "CarriedGame.h"

#include "script/VM_Error.h"

using namespace gametest;

namespace {

TEST_F(CarriedGame, CreateSetsTheGameUp)
{
    // Eighteen sounds, two per row or column of the 9 x 9 grid, one set for each pair of opposite
    // edges.
    EXPECT_EQ(List(OWN_LST_AUDIOSOUND),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    // An automaton is {direction, x, y}: 0 steps x up, 1 steps y down, 2 steps x down and 3 steps
    // y up; this one starts at column 0 on the bottom row walking down.
    EXPECT_EQ(Automata(), (std::vector<Automaton>{{3, 0, 8}}));
    const struct {
        eGameOwnVariable v;
        double value;
    } expected[] = {{OWN_GRIDW, 9}, {OWN_GRIDH, 9}, {OWN_DELAY, 12}, {OWN_BAR_DELAY, 96}, {OWN_REGEN_DELAY, 384},
                    {OWN_VISUALISATION_TIME, 0}, {OWN_VISUALISATION_ACCELERATION, 0}, {OWN_DRAW, 1}};
    for (const auto& e : expected) {
        EXPECT_TRUE(SValue_IsReal(Own(e.v))) << e.v;
        EXPECT_EQ(OwnNumber(e.v), e.value) << e.v;
    }
    EXPECT_EQ(self->Extra().alarm[0], 12);
    EXPECT_EQ(self->Extra().alarm[1], 384);
}

// The first automaton stands on the bottom edge walking down: at the first
// alarm 0 (the twelfth step) it turns up, plays sound 0 and moves to row 7.
TEST_F(CarriedGame, TheFirstAutomatonBouncesOffTheBottomAtTheTwelfthStep)
{
    Spy("audio_play_sound");
    // Eleven frames leave alarm 0 one step short, so nothing moves and no sound plays.
    for (int i = 0; i < 11; i++) Frame();
    EXPECT_EQ(Automata(), (std::vector<Automaton>{{3, 0, 8}}));
    EXPECT_TRUE(CallsOf("audio_play_sound").empty());
    Frame();
    // A bounce reverses the direction (3 becomes 1) and the automaton moves at once; the bottom
    // edge plays the column, here 0, as the first argument.
    EXPECT_EQ(Automata(), (std::vector<Automaton>{{1, 0, 7}}));
    EXPECT_EQ(CallsOf("audio_play_sound"), (std::vector<std::string>{"0,0,0"}));
    // Each bounce raises the acceleration used by the shader time.
    EXPECT_GT(OwnNumber(OWN_VISUALISATION_ACCELERATION), 0.0);
    EXPECT_EQ(self->Extra().alarm[0], 12) << "alarm 0 arms itself again";
}

// Traces: a lone automaton steps one cell; automata sharing a cell each turn a quarter first; at
// the edge its direction faces, an automaton reverses and plays its sound; a direction outside 0-3
// walks down and, on bouncing at the bottom, 7 becomes 1.
TEST_F(CarriedGame, AlarmZeroTurnsBouncesAndMovesEveryAutomaton)
{
    struct Case {
        const char* what;
        std::vector<Automaton> before, after;
        std::vector<std::string> sounds;
    } cases[] = {
        {"alone in the middle, each direction",
         {{0, 4, 4}, {1, 2, 2}, {2, 6, 6}, {3, 3, 5}},
         {{0, 5, 4}, {1, 2, 1}, {2, 5, 6}, {3, 3, 6}},
         {}},
        {"two in one cell both turn a quarter before either moves",
         {{0, 4, 4}, {2, 4, 4}},
         {{1, 4, 3}, {3, 4, 5}},
         {}},
        {"a turn in a shared cell towards the edge it stands on bounces at once",
         {{3, 8, 4}, {3, 8, 4}},
         {{2, 7, 4}, {2, 7, 4}},
         {"13,0,0", "13,0,0"}},
        {"right edge plays row + 9", {{0, 8, 2}}, {{2, 7, 2}}, {"11,0,0"}},
        {"top edge plays column + 9", {{1, 3, 0}}, {{3, 3, 1}}, {"12,0,0"}},
        {"left edge plays the row", {{2, 0, 5}}, {{0, 1, 5}}, {"5,0,0"}},
        {"bottom edge plays the column", {{3, 6, 8}}, {{1, 6, 7}}, {"6,0,0"}},
        {"any other direction walks down", {{7, 2, 8}, {7, 2, 3}}, {{1, 2, 7}, {7, 2, 4}}, {"2,0,0"}},
        {"a corner: only the edge of the direction counts", {{0, 8, 8}}, {{2, 7, 8}}, {"17,0,0"}},
    };
    Spy("audio_play_sound");
    HoldAlarms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetAutomata(c.before);
        // The call record is emptied per case, so only this alarm's sounds are compared.
        g_Calls.clear();
        FireAlarm(0);
        EXPECT_EQ(Automata(), c.after);
        EXPECT_EQ(CallsOf("audio_play_sound"), c.sounds);
        // After every firing, alarm 0 is set back to the 12-step delay.
        EXPECT_EQ(self->Extra().alarm[0], 12);
        HoldAlarms();
    }
}

TEST_F(CarriedGame, EveryBuiltinCalledFromCompiledCodeGetsItsResultUndefined)
{
    Spy("ds_list_find_value");
    Spy("ds_list_set");
    Spy("is_undefined");
    Spy("audio_play_sound");
    HoldAlarms();
    SetAutomata({{3, 0, 8}, {0, 4, 4}});
    g_Calls.clear();
    FireAlarm(0);
    ASSERT_FALSE(g_Calls.empty());
    // Each spied builtin is checked for finding its result slot undefined when called, not holding
    // an earlier call's value.
    for (const BuiltinCall& c : g_Calls) EXPECT_EQ(c.resultKindOnEntry, (uint32_t)VALUE_UNDEFINED) << c.name;
    // The Step script's result value keeps the last result it was not
    // asked to keep: mouse_check_button_pressed(2), false.
    EXPECT_TRUE(SValue_IsReal(Game_ScriptResult(GS_STEP)));
    // The Step script's kept result is a real 0.0.
    EXPECT_EQ(Game_ScriptResult(GS_STEP)->val, 0.0);
}

// Twelve automata before the alarm lose indexes 0 and 2 and gain one, leaving 11; eleven keep all
// and gain one, making 12.
TEST_F(CarriedGame, AlarmOneAddsAnAutomatonAndAboveTwelveRemovesTheFirstAndThird)
{
    HoldAlarms();
    struct Case {
        int count;
        std::vector<int> kept;  // indexes of the automata before, in order
    } cases[] = {
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {12, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<Automaton> before;
        // All walk right, filling row 0 then row 1 left to right, so each index has its own cell
        // and kept entries can be matched by position.
        for (int i = 0; i < c.count; i++) before.push_back({0, (double)(i % 9), (double)(i / 9)});
        SetAutomata(before);
        // Alarm 0 stays away; the alarm-1 frame moves nobody.
        FireAlarm(1);
        std::vector<Automaton> after = Automata();
        ASSERT_EQ(after.size(), c.kept.size() + 1);
        for (size_t k = 0; k < c.kept.size(); k++) EXPECT_EQ(after[k], before[(size_t)c.kept[k]]) << k;
        const Automaton& added = after.back();
        // The new automaton's direction and cell are only checked against the grid's ranges.
        EXPECT_TRUE(added.d >= 0 && added.d <= 3 && added.x >= 0 && added.x <= 8 && added.y >= 0 && added.y <= 8)
            << added;
        EXPECT_EQ(self->Extra().alarm[1], 384);
        HoldAlarms();
    }
}

// The cell under the mouse is column (x - 210) / 60 and row y / 60, held to 0-8: 335 and 239 give
// column 2 and row 3, 750 gives 9, held to 8. Left turns every automaton in the cell a quarter, or
// adds one walking right to an empty cell; right removes the cell's automata.
TEST_F(CarriedGame, MouseButtonsTurnAddAndRemoveAutomataInTheCellUnderTheMouse)
{
    struct Case {
        const char* what;
        int x, y;
        std::vector<int> buttons;
        std::vector<Automaton> before, after;
    } cases[] = {
        {"left on a cell with two turns both", 210 + 2 * 60 + 5, 3 * 60 + 59, {1},
         {{0, 2, 3}, {3, 2, 3}, {0, 5, 5}}, {{1, 2, 3}, {0, 2, 3}, {0, 5, 5}}},
        {"left on an empty cell adds one walking right", 210 + 4 * 60, 4 * 60, {1},
         {{3, 0, 0}}, {{3, 0, 0}, {0, 4, 4}}},
        {"right removes every automaton of the cell", 210 + 7 * 60 + 30, 30, {2},
         {{0, 7, 0}, {1, 1, 1}, {2, 7, 0}, {3, 7, 0}}, {{1, 1, 1}}},
        {"left of the grid clamps to column 0", 100, 2 * 60 + 1, {1}, {}, {{0, 0, 2}}},
        {"just left of the grid clamps to column 0", 209, 0, {1}, {}, {{0, 0, 0}}},
        {"x 750 is column 8", 750, 0, {1}, {}, {{0, 8, 0}}},
        {"right of the grid clamps to column 8", 959, 539, {1}, {}, {{0, 8, 8}}},
        {"both buttons on an empty cell add and keep", 210 + 60, 60, {1, 2}, {{2, 5, 5}}, {{2, 5, 5}, {0, 1, 1}}},
        {"both buttons on a full cell turn and then remove", 210 + 60, 60, {1, 2}, {{2, 1, 1}, {2, 5, 5}},
         {{2, 5, 5}}},
    };
    HoldAlarms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetAutomata(c.before);
        Click(c.x, c.y, c.buttons);
        EXPECT_EQ(Automata(), c.after);
    }
}

TEST_F(CarriedGame, EnterHidesAndShowsTheGridAndTheShaderBackgroundStays)
{
    for (const char* name : {"draw_sprite", "draw_surface", "shader_set", "shader_reset"}) Spy(name);
    HoldAlarms();
    SetAutomata({{0, 1, 1}, {2, 3, 4}});
    const struct {
        double draw;
        size_t sprites;
    } steps[] = {{0, 0}, {1, 81 + 2}};
    for (const auto& s : steps) {
        // Each Enter flips OWN_DRAW, so it goes from 1 to 0, then back to 1.
        PressKey({13});
        // The room's drawing runs the Draw event; here it is run directly.
        g_Calls.clear();
        Game_Object_Draw(self, self);
        EXPECT_EQ(OwnNumber(OWN_DRAW), s.draw);
        EXPECT_EQ(CallsOf("draw_sprite").size(), s.sprites);
        EXPECT_EQ(CallsOf("shader_set").size(), 1u);
        EXPECT_EQ(CallsOf("draw_surface").size(), 1u);
        EXPECT_EQ(CallsOf("shader_reset").size(), 1u);
    }
    // The automata are drawn with frame direction + 1 at their cell.
    std::vector<std::string> sprites = CallsOf("draw_sprite");
    ASSERT_EQ(sprites.size(), 83u);
    EXPECT_EQ(sprites[0], "0,0,210,0");
    EXPECT_EQ(sprites[80], "0,0,690,480");
    // {0, 1, 1} is drawn with frame 1 at (270, 60), and {2, 3, 4} with frame 3 at (390, 240).
    EXPECT_EQ(sprites[81], "0,1,270,60");
    EXPECT_EQ(sprites[82], "0,3,390,240");
}

TEST_F(CarriedGame, EscapeEndsTheGameAfterTheRestOfTheStep)
{
    HoldAlarms();
    SetAutomata({});
    PlaceMouse(210 + 3 * 60, 2 * 60);
    // Escape, Enter and the left button arrive in one step, with the mouse over column 3, row 2.
    PressKey({27, 13}, {1});
    EXPECT_EQ(g_Running, 0) << "the game ends after the step";
    EXPECT_EQ(OwnNumber(OWN_DRAW), 0.0) << "Enter was still handled";
    EXPECT_EQ(Automata(), (std::vector<Automaton>{{0, 3, 2}})) << "the click was still handled";
}

TEST_F(CarriedGame, AddingToAStringTimeIsAnErrorThatKeepsTheValue)
{
    HoldAlarms();
    SValue_SetString(Own(OWN_VISUALISATION_TIME), "slow");
    Frame();
    // A number added to a string time raises this runtime error.
    EXPECT_STREQ(g_RuntimeErrorText, "unable to add a number to string");
    ASSERT_TRUE(SValue_IsString(Own(OWN_VISUALISATION_TIME)));
    EXPECT_STREQ(Own(OWN_VISUALISATION_TIME)->str, "slow");
    EXPECT_TRUE(Main_IsEnding()) << "the error ends the game";
}

// Each step adds 0.2 plus the acceleration to the time; a bounce raises the acceleration, which
// then shrinks to 95 % each step.
TEST_F(CarriedGame, TheShaderTimeRunsFasterAfterABounce)
{
    HoldAlarms();
    // Without bounces the time grows by 0.2 a step.
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_NEAR(OwnNumber(OWN_VISUALISATION_TIME), 1.0, 1e-9);
    EXPECT_EQ(OwnNumber(OWN_VISUALISATION_ACCELERATION), 0.0);
    // Ten bounces in one alarm: the speed is held to 7, then slows by 5 % a step.
    std::vector<Automaton> edge;
    // All face left in column 0, so each one alone in its cell bounces off the left edge; the
    // bounces exceed the cap of 7.
    for (int i = 0; i < 10; i++) edge.push_back({2, 0, (double)(i % 9)});
    SetAutomata(edge);
    double before = OwnNumber(OWN_VISUALISATION_TIME);
    FireAlarm(0);
    // The rise is the capped acceleration 7 plus the base 0.2, and the acceleration is then scaled
    // by 0.95.
    EXPECT_NEAR(OwnNumber(OWN_VISUALISATION_TIME) - before, 7.2, 1e-9);
    EXPECT_NEAR(OwnNumber(OWN_VISUALISATION_ACCELERATION), 7 * 0.95, 1e-9);
}

} // namespace
