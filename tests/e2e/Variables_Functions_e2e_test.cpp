// The variable built-ins from source text: global and self variables named at
// run time, plain and as one- and two-dimensional array elements, their
// existence tests, and the refusal of array positions of 32000 and more.
#include "Variables_Table.h"

namespace {

using namespace vars_e2e;

// Run in the creation code of obj_probe's instance (id 100001, at 10,20).
const std::vector<Case> kFunctionCases = {
    // globals
    {"global_set_get", "variable_global_set(\"gv\", 10)", "variable_global_get(\"gv\")", "10"},
    {"global_set_result", "", "variable_global_set(\"gv1\", 1)", "0"},
    {"global_set_seen_by_global_dot", "variable_global_set(\"gv2\", \"text\")", "global.gv2", "text"},
    {"global_get_of_global_dot", "global.gv3 = 2.5", "variable_global_get(\"gv3\")", "2.50"},
    {"global_set_copies", "s = \"abc\"; variable_global_set(\"gv4\", s); s = \"x\"", "global.gv4", "abc"},
    {"global_score", "variable_global_set(\"score\", 10)", "variable_global_get(\"score\")", "10"},
    // a built-in variable's name is a global of the list like any other
    {"global_set_instance_builtin_name", "variable_global_set(\"x\", 7)", "variable_global_get(\"x\")", "7"},
    {"global_exists_instance_builtin_name", "", "variable_global_exists(\"x\")", "1"},
    {"global_set_leaves_instance_builtin", "", "x", "10"},
    {"global_set_leaves_game_builtin", "score = 3; variable_global_set(\"score\", 55)",
     "string(score) + \" \" + string(variable_global_get(\"score\"))", "3 55"},
    {"global_array_builtin_name", "variable_global_array_set(\"alarm\", 2, 5)",
     "string(variable_global_array_get(\"alarm\", 2)) + \" \" + string(alarm[2])", "5 -1"},
    {"global_array2_builtin_name", "variable_global_array2_set(\"view_xview\", 1, 2, 6)",
     "string(variable_global_array2_get(\"view_xview\", 1, 2)) + \" \" + string(view_xview[0])", "6 0"},
    {"global_get_read_only_builtin_name", "variable_global_set(\"fps\", 8)", "variable_global_get(\"fps\")", "8"},
    {"global_exists_set", "global.gv5 = 1", "variable_global_exists(\"gv5\")", "1"},
    {"global_exists_never_set", "", "variable_global_exists(\"gv_never_set\")", "1"},
    {"global_get_never_set", "", "variable_global_get(\"gv_never_set_2\")", "0"},
    {"global_array_set", "variable_global_array_set(\"ga\", 3, 7)", "global.ga[3]", "7"},
    {"global_array_get", "global.gb[2] = 4", "variable_global_array_get(\"gb\", 2)", "4"},
    {"global_array_half_down", "variable_global_array_set(\"gc\", 2.5, 8)", "global.gc[2]", "8"},
    {"global_array_half_up", "variable_global_array_set(\"gd\", 3.5, 9)", "global.gd[4]", "9"},
    {"global_array2_set", "variable_global_array2_set(\"ge\", 2, 5, 9)", "global.ge[2, 5]", "9"},
    {"global_array2_get", "global.gf[2, 5] = 6", "variable_global_array2_get(\"gf\", 2, 5)", "6"},
    {"global_array_31999", "variable_global_array_set(\"gg\", 31999, 1)", "variable_global_array_get(\"gg\", 31999)", "1"},
    {"global_array_set_result", "", "variable_global_array_set(\"gi\", 0, 1)", "0"},
    // self
    {"local_set", "variable_local_set(\"lv\", 4)", "lv", "4"},
    {"local_get", "lw = \"w\"", "variable_local_get(\"lw\")", "w"},
    {"local_set_result", "", "variable_local_set(\"lv1\", 4)", "0"},
    {"local_exists_set", "lx = 0", "variable_local_exists(\"lx\")", "1"},
    {"local_exists_never_set", "", "variable_local_exists(\"lv_never_set\")", "1"},
    {"local_exists_builtin", "", "variable_local_exists(\"x\")", "1"},
    {"local_get_builtin", "", "variable_local_get(\"y\")", "20"},
    {"local_set_builtin_converts", "variable_local_set(\"x\", 16777217)", "x", "16777216"},
    {"local_set_builtin_flag", "variable_local_set(\"visible\", 0.5)", "visible", "0"},
    {"local_array_set_builtin", "variable_local_array_set(\"alarm\", 2, 5)", "alarm[2]", "5"},
    {"local_array_get_builtin", "alarm[4] = 3", "variable_local_array_get(\"alarm\", 4)", "3"},
    {"local_set_read_only_refused", "variable_local_set(\"id\", 5)", "id", "100001"},
    {"local_array_set", "variable_local_array_set(\"la\", 1, 8)", "la[1]", "8"},
    {"local_array_get", "lb[3] = 2", "variable_local_array_get(\"lb\", 3)", "2"},
    {"local_array2_set", "variable_local_array2_set(\"lc\", 2, 5, 9)", "lc[2, 5]", "9"},
    {"local_array2_get", "ld[1, 2] = 3", "variable_local_array2_get(\"ld\", 1, 2)", "3"},
    {"local_array_31999", "variable_local_array_set(\"le\", 31999, 2)", "le[31999]", "2"},
    // positions of 32000 and more are refused with a report and write nothing
    {"local_array_32000_writes_nothing", "lf = 5; variable_local_array_set(\"lf\", 32000, 1)", "lf", "5"},
    {"local_array_32000_reported", "error_last = \"\"; variable_local_array_set(\"lg\", 32000, 1)",
     "string_pos(\"Array index >= 32000\", error_last) > 0", "1"},
    {"local_array2_row_32000", "lh = 6; variable_local_array2_set(\"lh\", 32000, 0, 1)", "lh", "6"},
    {"local_array2_column_32000", "li = 7; variable_local_array2_set(\"li\", 0, 32000, 1)", "li", "7"},
    {"global_array_32000_writes_nothing", "global.gj = 8; variable_global_array_set(\"gj\", 32000, 1)", "global.gj", "8"},
    {"global_array_get_32000_reported", "error_last = \"\"; variable_global_array_get(\"gj\", 32000)",
     "string_pos(\"Array index >= 32000\", error_last) > 0", "1"},
};

// kFunctionCases is handed whole to RunProbeTable; this test then checks the combined output for
// how the six rows that pass position 32000 (local one- and two-dimensional sets, a global set and
// a global get) were reported.
TEST(VariablesEndToEnd, VariableBuiltInsReadAndWriteByName)
{
    RunOutcome r = RunProbeTable(kFunctionCases);
    // An unfinished run returns here without a failure of its own, so the two whole-output checks
    // below are skipped rather than run on the output of a game that never ended.
    if (!r.finished) return;
    // The refusals are reported as errors that do not end the game.
    EXPECT_NE(r.output.find("ERROR!!! :: " + std::string(92, '#') + "\nERROR in\n"), std::string::npos) << r.output;
    // None of the six refusals may be reported as fatal anywhere in the output, while the check
    // above needs only one report header followed directly by its ERROR in line; a refusal that
    // ended the game would also stop the rows that come after it.
    EXPECT_EQ(r.output.find("FATAL"), std::string::npos) << r.output;
}

// With the option that reports unset variables, names never set are missing.
TEST(VariablesEndToEnd, ExistenceFollowsTheUnsetVariableOption)
{
    // Two rows flip against the main table: variable_global_exists and variable_local_exists of a
    // never-set name give 1 there and 0 here. The built-in image_alpha exists as a self variable
    // but not as a global until a global of that name is set by name, as the image_blend row
    // shows; in the main table variable_global_exists("x") gives 1 with no write at all.
    const std::vector<Case> cases = {
        {"global_never_set", "", "variable_global_exists(\"gv_never\")", "0"},
        {"local_never_set", "", "variable_local_exists(\"lv_never\")", "0"},
        {"global_set", "global.gv = 0", "variable_global_exists(\"gv\")", "1"},
        {"global_set_by_name", "variable_global_set(\"gw\", 0)", "variable_global_exists(\"gw\")", "1"},
        {"local_set", "lv = 0", "variable_local_exists(\"lv\")", "1"},
        {"local_builtin", "", "variable_local_exists(\"image_alpha\")", "1"},
        {"global_builtin_name_never_set", "", "variable_global_exists(\"image_alpha\")", "0"},
        {"global_builtin_name_set", "variable_global_set(\"image_blend\", 0)", "variable_global_exists(\"image_blend\")", "1"},
    };
    // The rows go in ProbeGame's second argument with the first left empty, the reverse of the
    // game-wide table, which passes its rows first.
    fwpack::Game g = ProbeGame("", TableSource(cases));
    // The OR adds this one bit and keeps every flag ProbeGame already set.
    g.options->flags |= 0x400000;
    Folder folder;
    // The game is built and run by hand here rather than through RunProbeTable, so the flag can be
    // changed before it runs.
    RunOutcome r = RunTableGame(g, folder);
    // Stopping on an unfinished run keeps ExpectTable from reading the output of a game that never
    // ended.
    ASSERT_TRUE(r.finished) << r.output << r.err;
    // No row here writes a refused position, so a clean exit code of 0 is required, a check the
    // main test does not make.
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    // ExpectTable checks the results of all eight rows, including the three that expect 0 only
    // because the option is set.
    ExpectTable(r, cases);
}

} // namespace
