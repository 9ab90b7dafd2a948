// Games whose scripts behave differently on the tree executor (-oldexec)
// than on the interpreter, each run both ways: loop conditions tested in
// single precision, globalvar taking effect when it runs, a variable holding
// an array used without an index; and two points where they agree although
// one might expect otherwise (if in double precision, no short-circuit).
#include "GameBuilder.h"

#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using e2e::GameBuilder;
using e2e::Lines;

struct DiffCase {
    const char* name;
    const char* roomCode;
    std::vector<std::string> interpreter;
    std::vector<std::string> tree;
};

class TreeExecDiffers : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TreeExecDiffers, EachExecutorPrintsItsOwnLines)
{
    const DiffCase& c = GetParam();
    GameBuilder b;
    b.Room("rm_main", std::string(c.roomCode));
    for (bool tree : {false, true}) {
        std::vector<std::string> extra;
        if (tree) extra.push_back("-oldexec");
        e2e::RunOutcome r = b.Run(extra);
        const char* mode = tree ? "-oldexec" : "byte code";
        ASSERT_TRUE(r.finished) << mode << ": the game did not end by itself\n" << r.output << r.err;
        EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.err << r.log;
        EXPECT_EQ(Lines(r.output), tree ? c.tree : c.interpreter) << mode << "\n" << r.output << r.err;
    }
}

const DiffCase kDiffCases[] = {
    {"WhileTestsItsConditionInSinglePrecision",
     "i = 0; while (0.4999999999) { i += 1; if (i >= 3) break; } show_debug_message(i);", {"0"}, {"3"}},
    {"ForTestsItsConditionInSinglePrecision",
     "n = 0; for (i = 0.4999999999; i; i = 0) n += 1; show_debug_message(n);", {"0"}, {"1"}},
    {"IfTestsItsConditionInDoublePrecision",
     "if (0.4999999999) show_debug_message(\"then\") else show_debug_message(\"else\");", {"else"}, {"else"}},
    {"GlobalvarTakesEffectWhenItRuns",
     "if (false) { globalvar gq; } gq = 5; show_debug_message(global.gq); globalvar gq; gq = 6; "
     "show_debug_message(global.gq);",
     {"5", "6"}, {"0", "6"}},
    {"LogicalOperatorsEvaluateBothSides",
     "n = 0; r = (n > 0) and (show_debug_message(\"right\") == 0); show_debug_message(r);", {"right", "0"},
     {"right", "0"}},
};

INSTANTIATE_TEST_SUITE_P(TreeExec, TreeExecDiffers, ::testing::ValuesIn(kDiffCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// A variable that holds an array, used without an index: on the tree
// executor it is its element 0 (a and a[0] are one variable there), in
// operators, comparisons, arguments and assignments alike; the interpreter
// takes the whole array, which no operator accepts. Each row prints on the
// tree executor; on the interpreter it prints its lines and, where it has
// one, ends with its error.
struct ArrayCase {
    const char* name;
    const char* roomCode;
    std::vector<std::string> tree;
    std::vector<std::string> interpreter;
    const char* interpreterError;  // the message of the interpreter's fatal report, or null
    const char* script = nullptr;  // the source of a script scr_array the room may call
};

class ArrayWithoutIndex : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayWithoutIndex, IsElementZeroOnTheTreeExecutor)
{
    const ArrayCase& c = GetParam();
    GameBuilder b;
    if (c.script) b.Script("scr_array", c.script);
    b.Room("rm_main", std::string(c.roomCode));

    e2e::RunOutcome tree = b.Run({"-oldexec"});
    ASSERT_TRUE(tree.finished) << "-oldexec: the game did not end by itself\n" << tree.output << tree.err;
    EXPECT_EQ(tree.exitCode, 0) << "-oldexec\n" << tree.output << tree.err << tree.log;
    EXPECT_EQ(Lines(tree.output), c.tree) << "-oldexec\n" << tree.output << tree.err;

    e2e::RunOutcome bytecode = b.Run();
    ASSERT_TRUE(bytecode.finished) << "byte code: the game did not end by itself\n" << bytecode.output << bytecode.err;
    std::vector<std::string> lines = Lines(bytecode.output);
    if (!c.interpreterError) {
        EXPECT_EQ(bytecode.exitCode, 0) << "byte code\n" << bytecode.output << bytecode.err;
        EXPECT_EQ(lines, c.interpreter) << "byte code\n" << bytecode.output;
        return;
    }
    EXPECT_EQ(bytecode.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << "byte code\n" << bytecode.output << bytecode.err;
    // The lines printed before the error, then its report.
    lines.resize(std::min(lines.size(), c.interpreter.size() + 1));
    std::vector<std::string> expected = c.interpreter;
    expected.push_back("ERROR!!! :: " + std::string(92, '#'));
    EXPECT_EQ(lines, expected) << "byte code\n" << bytecode.output;
    EXPECT_NE(bytecode.output.find(std::string("\n\n\n") + c.interpreterError + "\n"), std::string::npos)
        << "byte code\n" << bytecode.output;
}

const ArrayCase kArrayCases[] = {
    {"Add", "a[0] = 1; a[1] = 5; r = a + 1; show_debug_message(r);", {"2"}, {}, "illegal array use"},
    {"Subtract", "a[0] = 1; a[1] = 5; r = a - 3; show_debug_message(r);", {"-2"}, {}, "illegal array use"},
    {"Multiply", "a[0] = 1; a[1] = 5; r = a * 2; show_debug_message(r);", {"2"}, {}, "Variable is malformed"},
    {"Compare", "a[0] = 1; a[1] = 5; show_debug_message(a == 1); show_debug_message(a < 1);", {"1", "0"}, {},
     "illegal array use"},
    {"Negate", "a[0] = 1; a[1] = 5; show_debug_message(-a);", {"-1"}, {}, "illegal array use"},
    {"GlobalArray", "global.g[0] = 4; global.g[1] = 9; show_debug_message(global.g * 3);", {"12"}, {},
     "Variable is malformed"},
    {"LocalArray", "var l; l[0] = 6; l[1] = 7; show_debug_message(l + 1);", {"7"}, {}, "illegal array use"},
    {"Argument", "a[0] = 1; a[1] = 5; show_debug_message(a); show_debug_message(string(a) + \"!\");",
     {"1", "1!"}, {"{ { 1,5 },  }", "{ { 1,5 },  }!"}, nullptr},
    {"CompoundAssignmentChangesElementZero",
     "a[0] = 1; a[1] = 5; a += 4; show_debug_message(a[0]); show_debug_message(a[1]);", {"5", "5"}, {},
     "illegal array use"},
    {"AssignmentChangesElementZero",
     "a[0] = 1; a[1] = 5; a = 7; show_debug_message(a[0]); show_debug_message(a[1]);", {"7", "5"}, {},
     "trying to index a variable which is not an array"},
    // A local array a script returns: the caller gets its element 0.
    {"ReturnedFromAScript",
     "r = scr_array(5, \"six\"); show_debug_message(r); show_debug_message(string(r[0]) + \"!\");", {"5", "5!"},
     {"{ { 5,six },  }", "5!"}, nullptr, "var a; a[0] = argument0; a[1] = argument1; return a;"},
    {"ElementZeroOfAPlainValue", "p = 3; show_debug_message(p[0] + 1);", {"4"}, {},
     "trying to index a variable which is not an array"},
};

INSTANTIATE_TEST_SUITE_P(TreeExec, ArrayWithoutIndex, ::testing::ValuesIn(kArrayCases),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.name); });

} // namespace
