// Deep recursion of scripts, end to end on both executors: every call keeps
// its own local variables and arguments while the value stack grows and
// moves beneath them (plain calls, script_execute, with-blocks and events
// performed from code), and recursion without end stops with the
// "Stack overflow..." message and a failure exit instead of a crash.
//
// The byte-code interpreter keeps script frames on its value stack, which
// grows on the heap up to its bound (VM_STACK_LIMIT). The tree executor
// (-oldexec) and runs started by built-ins recurse on the machine stack;
// every game here gets the common 8 MiB machine stack, on which the tree
// executor holds a few thousand script levels (about 3,400 of scr_sum with
// three locals in the release build, 1,800 in the sanitizer build), so
// 50,000 levels end with the message there.
#include "GameBuilder.h"

#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

namespace {

using namespace e2e;

constexpr int kFailureExit = VM_ERROR_EXIT_CODE & 0xFF;
constexpr rlim_t kMachineStack = 8u * 1024 * 1024;

// The games started from here get kMachineStack of machine stack (the
// limit passes to the runner), whatever the shell that started the tests
// had; a hard limit below it stays as it is.
void PinMachineStack()
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kMachineStack) return;
    limit.rlim_cur = kMachineStack;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
}

struct Executor {
    const char* name;
    std::vector<std::string> extra;
    bool tree;
};
const Executor kExecutors[] = {{"byte code", {}, false}, {"-oldexec", {"-oldexec"}, true}};

// How often `text` occurs in `s`.
size_t Count(const std::string& s, const std::string& text)
{
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) n++;
    return n;
}

// The run ended by itself (no signal) with the overflow message naming
// `code` once, the failure exit, and what the scripts printed before it.
void ExpectOverflow(const RunOutcome& r, const std::string& code, const std::vector<std::string>& printed,
                    const char* mode)
{
    ASSERT_TRUE(r.finished) << mode << ": the game did not end by itself\n" << r.output << r.err;
    EXPECT_EQ(r.exitCode, kFailureExit) << mode << "\n" << r.output << r.err;
    EXPECT_EQ(Count(r.err, "Stack overflow...: " + code + "\n"), 1u) << mode << "\n" << r.err;
    EXPECT_EQ(Lines(r.output), printed) << mode << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << mode << "\n" << r.err;
}

void ExpectPrinted(const RunOutcome& r, const std::vector<std::string>& printed, const char* mode)
{
    ASSERT_TRUE(r.finished) << mode << ": the game did not end by itself\n" << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.output << r.err;
    EXPECT_EQ(Lines(r.output), printed) << mode << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << mode << "\n" << r.err;
}

// ---- every call keeps its locals and arguments ----------------------------------------------

// scr_sum(d, k) adds d * k for d = depth .. 1, reading its locals and its
// arguments after the call that recursed has returned (the stack grew and
// moved in between), and the room code's own local is read at the end.
struct LocalsShape {
    const char* name;
    const char* source;
};

const LocalsShape kShapes[] = {
    {"NoLocal", "if (argument0 <= 0) return 0; return scr_sum(argument0 - 1, argument1) + argument0 * argument1;"},
    {"OneLocal", "var d; d = argument0; if (d <= 0) return 0; return scr_sum(d - 1, argument1) + d * argument1;"},
    {"TwoLocals",
     "var d, r; d = argument0; if (d > 0) r = scr_sum(d - 1, argument1); else r = 0; return r + d * argument1;"},
    {"ThreeLocals",
     "var d, r, k; d = argument0; k = argument1; if (d > 0) r = scr_sum(d - 1, k); else r = 0;"
     " return r + d * k + (argument0 - d) + (argument1 - k);"},
};

const int32_t kDepths[] = {10, 100, 1000, 50000};
// The deepest of kDepths the tree executor holds on kMachineStack.
constexpr int32_t kTreeDepth = 1000;

struct DepthCase {
    const LocalsShape* shape;
    int32_t depth;
};

std::vector<DepthCase> DepthCases()
{
    std::vector<DepthCase> cases;
    for (const LocalsShape& s : kShapes)
        for (int32_t d : kDepths) cases.push_back({&s, d});
    return cases;
}

class RecursionKeepsLocals : public ::testing::TestWithParam<DepthCase> {};

TEST_P(RecursionKeepsLocals, OnBothExecutors)
{
    const DepthCase& c = GetParam();
    PinMachineStack();
    GameBuilder b;
    b.Script("scr_sum", c.shape->source);
    b.Room("rm", "var keep; keep = 7; show_debug_message(string(scr_sum(" + std::to_string(c.depth) +
                     ", 2)) + \" \" + string(keep));");
    const std::string sum = std::to_string((int64_t)c.depth * (c.depth + 1));
    for (const Executor& e : kExecutors) {
        RunOutcome r = b.Run(e.extra);
        if (e.tree && c.depth > kTreeDepth) ExpectOverflow(r, "Script.scr_sum", {}, e.name);
        else ExpectPrinted(r, {sum + " 7"}, e.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Recursion, RecursionKeepsLocals, ::testing::ValuesIn(DepthCases()),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return std::string(info.param.shape->name) + "_" + std::to_string(info.param.depth);
                         });

// ---- recursion through other ways of running code ----------------------------------------------

// Each game prints "500500 7": a recursion 1,000 levels deep that goes
// through the way the row names, each level keeping two locals across it,
// then the room code's own local.
struct ThroughCase {
    const char* name;
    void (*build)(GameBuilder&);
};

const ThroughCase kThrough[] = {
    {"ScriptExecute",
     [](GameBuilder& b) {
         b.Script("scr_x", "var d, r; d = argument0; if (d > 0) r = script_execute(scr_x, d - 1); else r = 0;"
                           " return r + d;");
         b.Room("rm", "var keep; keep = 7; show_debug_message(string(scr_x(1000)) + \" \" + string(keep));");
     }},
    {"WithBlocks",
     [](GameBuilder& b) {
         int a = b.Object("obj_a");
         b.On(a, EVENT_CREATE, 0, "");
         b.Script("scr_w", "var d, r; d = argument0; r = 0; if (d > 0) with (obj_a) r = scr_w(d - 1); return r + d;");
         b.Room("rm", "var keep; keep = 7; instance_create(0, 0, obj_a);"
                      " show_debug_message(string(scr_w(1000)) + \" \" + string(keep));");
     }},
    {"EventPerformedFromCode",
     // Every 50th level performs user event 0, whose code goes on with the
     // recursion in a run of its own (20 events deep, each run's stack
     // growing under its 50 levels).
     [](GameBuilder& b) {
         int o = b.Object("obj_rec");
         b.Script("scr_ev", R"(var d, r; d = argument0; r = 0;
             if (d > 0) { if (d mod 50 == 0) { global.arg = d - 1; event_user(0); r = global.ret; }
                          else r = scr_ev(d - 1); }
             return r + d;)");
         b.On(o, EVENT_OTHER, ev_user0, "var k, r; k = global.arg; r = scr_ev(k); global.ret = r + k - k;");
         b.On(o, EVENT_CREATE, 0, "var keep; keep = 7; show_debug_message(string(scr_ev(1000)) + \" \" + string(keep));");
         b.Room("rm", "instance_create(0, 0, obj_rec);");
     }},
    {"CreateEventOfANewInstance",
     // The same through instance_create, whose create event goes on.
     [](GameBuilder& b) {
         int node = b.Object("obj_node");
         b.Script("scr_ic", R"(var d, r; d = argument0; r = 0;
             if (d > 0) { if (d mod 50 == 0) { global.arg = d - 1; instance_create(0, 0, obj_node); r = global.ret; }
                          else r = scr_ic(d - 1); }
             return r + d;)");
         b.On(node, EVENT_CREATE, 0, "var k, r; k = global.arg; r = scr_ic(k); global.ret = r + k - k;");
         b.Room("rm", "var keep; keep = 7; global.arg = 1000; instance_create(0, 0, obj_node);"
                      " show_debug_message(string(global.ret) + \" \" + string(keep));");
     }},
};

class RecursionThrough : public ::testing::TestWithParam<ThroughCase> {};

TEST_P(RecursionThrough, KeepsEveryLevelsLocals)
{
    PinMachineStack();
    GameBuilder b;
    GetParam().build(b);
    for (const Executor& e : kExecutors) ExpectPrinted(b.Run(e.extra), {"500500 7"}, e.name);
}

INSTANTIATE_TEST_SUITE_P(Recursion, RecursionThrough, ::testing::ValuesIn(kThrough),
                         [](const ::testing::TestParamInfo<ThroughCase>& info) { return std::string(info.param.name); });

// ---- recursion without end --------------------------------------------------------------------

// A recursion of a million levels with two locals: "before" is printed, then
// the overflow ends the game (nothing after the call runs).
struct EndlessCase {
    const char* name;
    const char* script;  // scr_deep(d)
};

const EndlessCase kEndless[] = {
    // Script calls: the value stack reaches its bound (on the tree
    // executor, the machine stack its floor).
    {"ScriptCalls", "var d, r; d = argument0; if (d > 0) r = scr_deep(d - 1); else r = 0; return r + d;"},
    // A built-in that runs the script: a run of its own per level, on the
    // machine stack with either executor.
    {"RunsStartedByABuiltin",
     "var d, r; d = argument0; if (d > 0) r = action_execute_script(scr_deep, d - 1, 0, 0, 0, 0); else r = 0;"
     " return r + d;"},
};

class RecursionWithoutEnd : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(RecursionWithoutEnd, EndsWithTheStackOverflowMessage)
{
    PinMachineStack();
    GameBuilder b;
    b.Script("scr_deep", GetParam().script);
    b.Room("rm", R"(show_debug_message("before"); show_debug_message(string(scr_deep(1000000)));
        show_debug_message("after");)");
    for (const Executor& e : kExecutors) ExpectOverflow(b.Run(e.extra), "Script.scr_deep", {"before"}, e.name);
}

INSTANTIATE_TEST_SUITE_P(Recursion, RecursionWithoutEnd, ::testing::ValuesIn(kEndless),
                         [](const ::testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

} // namespace
