// Games whose scripts behave differently on the tree executor (-oldexec)
// than on the interpreter, each run both ways: loop conditions tested in
// single precision, globalvar taking effect when it runs; and two points
// where they agree although one might expect otherwise (if in double
// precision, no short-circuit).
#include "GameBuilder.h"

#include <gtest/gtest.h>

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
        e2e::RunOutcome r = b.Run(30, extra);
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

} // namespace
