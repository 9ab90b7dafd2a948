// Script calls end to end: scripts of 0 to 3 arguments and 0 to 3 locals
// recursing 1,000 and 50,000 levels deep (the value stack grows and moves
// beneath the frames), their arguments and locals numbers or strings, an
// argument the caller did not pass, every level reading its arguments and
// locals after the call below it returned. The byte-code interpreter runs
// the short bodies (two arguments or locals and an operation on them, the
// return of one) on its fast paths, which must give what the instructions
// give one by one; the tree executor (-oldexec) prints the same at 1,000
// levels (50,000 are beyond its machine stack, see Recursion_e2e_test).
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace e2e;

struct CallShape {
    const char* name;
    const char* script;               // scr_r
    const char* call;                 // the room's call, %d the depth
    std::string (*expect)(int64_t d); // what it prints
    bool byteCodeOnly = false;        // the tree executor refuses what it does
};

std::string Num(int64_t v) { return std::to_string(v); }

const CallShape kCallShapes[] = {
    {"NoArgumentNoLocal", "if (global.n <= 0) return 0; global.n -= 1; return scr_r() + 1;",
     "global.n = %d; show_debug_message(scr_r());", [](int64_t d) { return Num(d); }},
    {"OneArgumentNoLocal", "if (argument0 <= 0) return 0; return scr_r(argument0 - 1) + argument0;",
     "show_debug_message(scr_r(%d));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    {"TwoArgumentsNoLocal", "if (argument0 <= 0) return argument1; return scr_r(argument0 - 1, argument1) + argument0 + argument1;",
     "show_debug_message(scr_r(%d, 3));", [](int64_t d) { return Num(d * (d + 1) / 2 + 3 * (d + 1)); }},
    // A 64-bit whole number beside a real: the sums are 64-bit numbers (the
    // tree executor does not add the two).
    {"TwoArgumentsOneWhole64",
     "if (argument0 <= 0) return argument1; return argument0 + argument1 + scr_r(argument0 - 1, argument1);",
     "show_debug_message(scr_r(%d, int64(3)));", [](int64_t d) { return Num(d * (d + 1) / 2 + 3 * (d + 1)); },
     true},
    {"TwoStringArgumentsOneLocal",
     "var s; s = argument1 + argument1; if (argument0 <= 0) return string_length(s); "
     "return scr_r(argument0 - 1, argument1) + string_length(s) - 1;",
     "show_debug_message(scr_r(%d, \"ab\"));", [](int64_t d) { return Num(4 + 3 * d); }},
    {"ArgumentNotPassedTwoLocals",
     "var a, b; a = argument0; b = argument1; if (a <= 0) return b; return scr_r(a - 1) + a + b;",
     "show_debug_message(scr_r(%d));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    {"ThreeArgumentsThreeLocals",
     "var a, b, c; a = argument0; b = argument1; c = argument2; if (a <= 0) return b + c; "
     "return scr_r(a - 1, b, c) + a * (c - b) + (a - argument0) + (c - argument2);",
     "show_debug_message(scr_r(%d, 2, 5));", [](int64_t d) { return Num(7 + 3 * d * (d + 1) / 2); }},
    // The return of a sum with the repeat's count still on the stack (the
    // return then runs on its own and releases what is left).
    {"ReturnInsideRepeat",
     "if (argument0 <= 0) return 0; var a, b; a = scr_r(argument0 - 1); b = argument0; repeat (3) return a + b;",
     "show_debug_message(scr_r(%d));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    // The same inside a switch on a text.
    {"ReturnInsideSwitch",
     "if (argument0 <= 0) return 0; var a, b; a = scr_r(argument0 - 1, argument1); b = argument0; "
     "switch (argument1) { case \"k\": return a + b; } return -1;",
     "show_debug_message(scr_r(%d, \"k\"));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    // "r = x + y; return r;": the sum stored and returned, of numbers, of
    // texts, and inside a repeat.
    {"SumStoredAndReturned",
     "if (argument0 <= 0) return 0; var a, r; a = scr_r(argument0 - 1); r = a + argument0; return r;",
     "show_debug_message(scr_r(%d));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    {"TextStoredAndReturned",
     "var t, r; t = argument1; if (argument0 <= 0) return 0; r = t + t; if (r != \"abab\") return -1; "
     "var a; a = scr_r(argument0 - 1, argument1); repeat (2) { r = a + argument0; return r; }",
     "show_debug_message(scr_r(%d, \"ab\"));", [](int64_t d) { return Num(d * (d + 1) / 2); }},
    {"StringLocalsPair",
     "var a, b; a = \"x\"; b = string(argument0 mod 2); if (argument0 <= 0) return string_length(a + b); "
     "return scr_r(argument0 - 1) + string_length(a + b) - 1;",
     "show_debug_message(scr_r(%d));", [](int64_t d) { return Num(2 + d); }},
};

const int32_t kCallDepths[] = {1000, 50000};
constexpr int32_t kTreeDepth = 1000;

struct CallCase {
    const CallShape* shape;
    int32_t depth;
};

std::vector<CallCase> CallCases()
{
    std::vector<CallCase> cases;
    for (const CallShape& s : kCallShapes)
        for (int32_t d : kCallDepths) cases.push_back({&s, d});
    return cases;
}

class ScriptCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(ScriptCalls, EveryLevelKeepsItsArgumentsAndLocals)
{
    const CallCase& c = GetParam();
    std::string call = c.shape->call;
    call.replace(call.find("%d"), 2, std::to_string(c.depth));
    GameBuilder b;
    b.Script("scr_r", c.shape->script);
    b.Room("rm", "var keep; keep = 7; " + call + " show_debug_message(keep);");
    const std::vector<std::string> expected = {c.shape->expect(c.depth), "7"};
    for (bool tree : {false, true}) {
        if (tree && (c.depth > kTreeDepth || c.shape->byteCodeOnly)) continue;
        RunOutcome r = b.Run(tree ? std::vector<std::string>{"-oldexec"} : std::vector<std::string>{});
        const char* mode = tree ? "-oldexec" : "byte code";
        ASSERT_TRUE(r.finished) << mode << ": the game did not end by itself\n" << r.output << r.err;
        EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.output << r.err;
        EXPECT_EQ(Lines(r.output), expected) << mode << "\n" << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << mode << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ScriptCalls, ::testing::ValuesIn(CallCases()),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                             return std::string(info.param.shape->name) + "_" + std::to_string(info.param.depth);
                         });

} // namespace
