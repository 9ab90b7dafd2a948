// The dispatch loop: variables, script calls, recursion, with-blocks, and
// what leaving a script gives back.
#include "VMTestSupport.h"
#include "VM_LoopPrograms.h"

#include "Assembler.h"
#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

#include <string>

namespace {

using VMInterp = VMTest;

// fib(n) with n taken from argument 0 into a local.
const std::string kFib = VMProgram_FibScript("push.v local.n", "push.d 0\nconv.d.v\ncall arg 1\npop.v.v local.n\n");

// fib(20) is 6765. The final check proves that every recursion level's local frame was released
// once the run returned.
TEST_F(VMInterp, RecursiveScriptCallsWithArguments)
{
    // kFib copies argument 0 into local.n before its body reads local.n. Each recursion level
    // therefore needs its own locals; if the frames were shared, a deeper call would overwrite the
    // caller's n before its second read.
    AddScript("fib", kFib.c_str());
    // The pushed value is converted to a variable before the call, because arguments are passed as
    // variables.
    EXPECT_EQ(Run("push.d 20\nconv.d.v\ncall fib 1\nret.v"), "real 6765");
    EXPECT_EQ(VM_LocalsDepth(), 0);
}

// Calls with fewer arguments than a script reads must yield 0 for the missing ones. Returning from
// a nested call must give the caller its own arguments back.
TEST_F(VMInterp, ScriptSeesUnusedArgumentsAsZeroAndCallerKeepsItsOwn)
{
    // inner(a, b, c) returns argument count * 100 + argument3.
    AddScript("inner", "call arg_count 0\npush.d 100\nmul.d.v\npush.d 3\nconv.d.v\ncall arg 1\nadd.v.v\nret.v");
    // outer(5 args): calls inner with 3, then returns its own argument4 + inner's result.
    AddScript("outer", R"(
        push.s "x"
        conv.s.v
        push.d 2
        conv.d.v
        push.d 1
        conv.d.v
        call inner 3
        push.d 4
        conv.d.v
        call arg 1
        add.v.v
        ret.v
    )");
    // The last value pushed becomes argument 0. Pushing 50 down to 10 therefore makes argument 0 =
    // 10 and argument 4 = 50. In the same way, outer's pushes give inner argument 0 = 1, argument
    // 1 = 2 and argument 2 = "x", leaving argument 3 unset.
    std::string code;
    for (int i = 5; i >= 1; i--) code += "push.d " + std::to_string(i * 10) + "\nconv.d.v\n";
    code += "call outer 5\nret.v\n";
    // inner returns 3 * 100 + 0 = 300. outer adds its own argument 4 (50) after the call returns,
    // giving 350. That result holds only if outer's argument slots were restored after calling
    // inner.
    EXPECT_EQ(Run(code.c_str()), "real 350"); // 3 * 100 + 0 + argument4 (50)
    // After the top-level run the global argument count is back to 0, so no callee's count leaks
    // out.
    EXPECT_EQ(g_ArgumentCount, 0);
}

// A script that falls off its end or exits yields real 0 to its caller, whatever it left on the
// stack. Only an exit at the top level keeps the top value as the result.
TEST_F(VMInterp, ReturnsExitsAndCodeEnds)
{
    AddScript("noret", "push.d 5\npopz.d");
    AddScript("exits", "push.s \"left\"\nconv.s.v\nexit\npush.d 1\nconv.d.v\nret.v");
    EXPECT_EQ(Run("call noret 0\nret.v"), "real 0");
    EXPECT_EQ(Run("call exits 0\nret.v"), "real 0");
    EXPECT_EQ(Run("push.d 1\nconv.d.v\nexit\nret.v"), "real 1"); // exit at the top ends the run; the top value is its result
    // An undefined value is made and popped before an ordinary builtin call, and the later result
    // must be unaffected.
    EXPECT_EQ(Run("call mk_undef 0\npopz.v\npush.d 1\nconv.d.v\ncall sum 1\nret.v"), "real 1");
}

// 20000 nested calls, each adding 1 to the deeper result with a base of 0, must return 20000.
// local.one is written before the recursion and read after it, so it must still read 1 even if the
// stack had to grow in between.
TEST_F(VMInterp, DeepRecursionGrowsTheStack)
{
    // Each level sets a local as it starts (where the stack grows) and
    // reads it after the deeper calls returned.
    AddScript("down", R"(
        push.d 1
        conv.d.v
        pop.v.v local.one
        push.d 0
        conv.d.v
        call arg 1
        pop.v.v local.n
        push.v local.n
        push.d 0
        sle.d.v
        bf more
        push.d 0
        conv.d.v
        ret.v
    more:
        push.v local.n
        push.d 1
        sub.d.v
        call down 1
        push.v local.one
        add.v.v
        ret.v
    )");
    // The depth is large enough to force the stack to grow past its initial size.
    EXPECT_EQ(Run("push.d 20000\nconv.d.v\ncall down 1\nret.v"), "real 20000");
    EXPECT_EQ(VM_LocalsDepth(), 0);
}

// Builtin 499999 runs the script whose index is its first argument and passes the remaining
// arguments on to it.
TEST_F(VMInterp, ScriptExecuteTakesTheScriptFromItsFirstArgument)
{
    // AddScript returns the index that is pushed below as the script selector.
    int32_t s = AddScript("twice", "push.d 0\nconv.d.v\ncall arg 1\npush.d 2\nmul.d.v\nret.v");
    // The script index is pushed last, which makes it argument 0 of the builtin; 21 becomes the
    // script's argument 0, so twice returns 42.
    std::string code = "push.d 21\nconv.d.v\npush.d " + std::to_string(s) + "\nconv.d.v\ncall 499999 2\nret.v";
    EXPECT_EQ(Run(code.c_str()), "real 42");
    // 7 is not a registered script index, so the run stops with this error, including its trailing
    // newline.
    EXPECT_EQ(Run("push.d 7\nconv.d.v\ncall 499999 1\nret.v"), "error call to non-existent script\n");
}

// ---- variables -------------------------------------------------------------------------------

TEST_F(VMInterp, VariablesByInstance)
{
    // In these tests the second AddInstance argument is the object index, which is what the 4.w
    // and 7.x cases rely on. a (object 3) runs as self and b (object 4) as other.
    TestInstance* a = AddInstance(100001, 3);
    TestInstance* b = AddInstance(100002, 4);
    CInstance* self = AsInstance(a);
    CInstance* other = AsInstance(b);
    // Each case writes through one scope and reads back through another. localself writes to a
    // local only when that local already exists, otherwise it writes to self. The noone and all
    // scopes show up as -4 and -3 in the error texts. A pop into an object that has no instances
    // reports a read-only variable. For arrays, the value is pushed before the index.
    struct { const char* code; const char* expect; } cases[] = {
        {"push.d 5\npop.v.d self.x\npush.v self.x\nret.v", "real 5"},
        {"push.d 6\npop.v.d other.x\npush.v 100002.x\nret.v", "real 6"},
        {"push.d 7\npop.v.d global.g\npush.v global.g\nret.v", "real 7"},
        {"push.d 8\npop.v.d local.t\npush.v local.t\nret.v", "real 8"},
        {"push.d 9\npop.v.d localself.y\npush.v self.y\nret.v", "real 9"},       // not a local: goes to self
        {"push.d 1\npop.v.d local.z\npush.d 2\npop.v.d localself.z\npush.v local.z\nret.v", "real 2"},
        {"push.d 3\npop.v.d 4.w\npush.v other.w\nret.v", "real 3"},                // an object's instances
        {"push.i 4\npush.v [].w\nret.v", "real 3"},                                // instance from the stack
        {"push.v self.never\nret.v", "real 0"},
        {"push.v noone.x\nret.v", "error Unable to find any instance for object index '-4' name '<undefined>'"},
        {"push.v 7.x\nret.v", "error Unable to find any instance for object index '7' name 'obj7'"},
        {"push.d 1\npop.v.d all.x\npush.d 0\nconv.d.v\nret.v", "error Pop :: Execution Error - Variable references invalid object (-3).x"},
        {"push.d 1\npop.v.d 9.x\npush.d 0\nconv.d.v\nret.v", "error Pop :: Execution Error - Variable set failed x - read only variable?"},
        {"push.d 1\npush.i 2\npop.v.d self.arr[]\npush.i 2\npush.v self.arr[]\nret.v", "real 1"},
    };
    // Streaming the code into the failure message identifies which case failed.
    for (auto& c : cases) EXPECT_EQ(Run(c.code, self, other), c.expect) << c.code;

    // The expected message includes the variable's slot number, so the text is assembled at run
    // time. The slot is looked up after the cases above have written self.arr[2].
    int32_t slot = Code_Variable_FindUser("arr");
    std::string expect = "error Push :: Execution Error - Variable Index [0,5] out of range [1,3] - -1.arr(" +
                         std::to_string(slot) + ",5)";
    EXPECT_EQ(Run("push.i 5\npush.v self.arr[]\nret.v", self, other), expect);
}

// selfglobal writes to the global only when the name has been declared global. An undeclared name
// goes to self instead.
TEST_F(VMInterp, DeclaredGlobalsAndSelf)
{
    TestInstance* a = AddInstance(100001, 3);
    // The slot has to exist before it can be declared global, hence Add and then DeclareGlobal.
    int32_t slot = Code_Variable_Add("shared");
    Variable_DeclareGlobal(slot);
    EXPECT_EQ(Run("push.d 4\npop.v.d selfglobal.shared\npush.v global.shared\nret.v", AsInstance(a)), "real 4");
    EXPECT_EQ(Run("push.d 5\npop.v.d selfglobal.mine\npush.v self.mine\nret.v", AsInstance(a)), "real 5");
}

// ---- with-blocks ---------------------------------------------------------------------------------

const char* kWithObject5 = R"(
    push.i 5
    pushenv end
body:
    call visit 0
    popz.v
end:
    popenv body
    call self_id 0
    ret.v
)";

// A with-block over object 5 must visit only that object's instances, in the order listed for each
// count. Afterwards self must be the runner again.
TEST_F(VMInterp, WithBlockVisitsInstancesInTheirOrder)
{
    struct { int count; std::vector<int32_t> order; } cases[] = {
        {1, {100001}},
        {2, {100001, 100002}},
        {3, {100003, 100002, 100001}},
        {5, {100005, 100004, 100003, 100002, 100001}},
    };
    // Each case rebuilds the room from scratch; otherwise instances left over from the previous
    // case would also be visited.
    for (auto& c : cases) {
        for (TestInstance* t : g_TestRoom) delete t;
        g_TestRoom.clear();
        g_TestVisits.clear();
        // The runner belongs to object 1, so it is never a with target. self_id after the block
        // proves that self was restored.
        TestInstance* runner = AddInstance(100100, 1);
        for (int i = 1; i <= c.count; i++) AddInstance(100000 + i, 5);
        AddInstance(100050, 6); // another object: never visited
        EXPECT_EQ(Run(kWithObject5, AsInstance(runner)), "real 100100") << c.count;
        EXPECT_EQ(g_TestVisits, c.order) << c.count;
    }
}

// Deleted and deactivated instances are not visited. A with-block aimed at an instance id that
// does not exist runs its body zero times and raises no error.
TEST_F(VMInterp, WithBlockSkipsDeletedInstancesAndEmptyTargets)
{
    TestInstance* runner = AddInstance(100100, 1);
    AddInstance(100001, 5)->deleted = true;
    AddInstance(100002, 5)->deactivated = true;
    EXPECT_EQ(Run(kWithObject5, AsInstance(runner)), "real 100100");
    EXPECT_TRUE(g_TestVisits.empty());

    const char* byId = "push.i 100007\npushenv e\nb: call visit 0\npopz.v\ne: popenv b\ncall self_id 0\nret.v";
    EXPECT_EQ(Run(byId, AsInstance(runner)), "real 100100");
    EXPECT_TRUE(g_TestVisits.empty());
    // Once instance 100007 exists, the same id-targeted block visits it exactly once.
    AddInstance(100007, 9);
    EXPECT_EQ(Run(byId, AsInstance(runner)), "real 100100");
    EXPECT_EQ(g_TestVisits, std::vector<int32_t>({100007}));
}

// push.e -2 targets other. Inside the block self and other are swapped, and after popenv other is
// b again.
TEST_F(VMInterp, WithOtherSwapsSelfAndOther)
{
    // a runs as self and b as other.
    TestInstance* a = AddInstance(100001, 1);
    TestInstance* b = AddInstance(100002, 2);
    const char* code = R"(
        push.e -2
        pushenv e
    b:
        call self_id 0
        pop.v.v global.s
        call other_id 0
        pop.v.v global.o
    e:
        popenv b
        push.v global.s
        push.d 1000000
        mul.d.v
        push.v global.o
        add.v.v
        call other_id 0
        add.v.v
        ret.v
    )";
    // inside: self 100002, other 100001; after: other is 100002 again
    EXPECT_EQ(Run(code, AsInstance(a), AsInstance(b)), "real 100002200003");
}

// The all target (-3) visits every instance, including the runner. popenv.leave followed by a
// branch past popenv ends the block early and still restores self. The local and global targets
// are rejected with their own error texts.
TEST_F(VMInterp, WithAllBreakAndErrors)
{
    TestInstance* runner = AddInstance(100100, 1);
    AddInstance(100001, 5);
    AddInstance(100002, 6);
    // The expected visit order for all is 100002, 100001, then 100100.
    const char* all = "push.e -3\npushenv e\nb: call visit 0\npopz.v\ne: popenv b\ncall self_id 0\nret.v";
    EXPECT_EQ(Run(all, AsInstance(runner)), "real 100100");
    EXPECT_EQ(g_TestVisits, std::vector<int32_t>({100002, 100001, 100100}));
    g_TestVisits.clear();
    // break on the first visit: leave early, self comes back.
    const char* brk = "push.e -3\npushenv e\nb: call visit 0\npopz.v\npopenv.leave\nb out\ne: popenv b\nout: call self_id 0\nret.v";
    EXPECT_EQ(Run(brk, AsInstance(runner)), "real 100100");
    EXPECT_EQ(g_TestVisits, std::vector<int32_t>({100002}));
    // The body never runs in these two cases: pushenv itself raises the error.
    EXPECT_EQ(Run("push.e -7\npushenv e\ne: popenv e\npush.d 0\nconv.d.v\nret.v", AsInstance(runner)),
              "error Cannot use local in with statement");
    EXPECT_EQ(Run("push.e -5\npushenv e\ne: popenv e\npush.d 0\nconv.d.v\nret.v", AsInstance(runner)),
              "error Cannot use global in with statement");
}

// ---- leaving a script ------------------------------------------------------------------------------

TEST_F(VMInterp, LeavingAScriptReleasesItsStackAndWithBlocks)
{
    // messy returns from inside a with-block over four instances while a converted string and a
    // raw string are still on the stack. A correct leave must free both strings and drop the
    // block.
    TestInstance* runner = AddInstance(100100, 1);
    for (int i = 1; i <= 4; i++) AddInstance(100000 + i, 5);
    // Returns from inside a with-block over four instances with strings left on the stack.
    AddScript("messy", R"(
        push.s "kept"
        conv.s.v
        push.s "raw"
        push.i 5
        pushenv e
    b:
        push.s "inner"
        conv.s.v
        ret.v
    e:
        popenv b
        push.d 0
        conv.d.v
        ret.v
    )");
    // exiting exits with a raw string and a variable string on its stack.
    AddScript("exiting", "push.s \"a\"\npush.s \"b\"\nconv.s.v\nexit");
    // failing fails on a division by zero while its own string, and the caller's pushed string,
    // are still held.
    AddScript("failing", "push.s \"a\"\nconv.s.v\npush.d 1\npush.d 0\ndiv.d.d\nret.d");
    // The first run may allocate lasting caches, so the live-block count is sampled only after it.
    EXPECT_EQ(Run("call messy 0\nret.v", AsInstance(runner)), "string inner"); // warm the caches
    // Every run below must leave this count unchanged, which proves that each way of leaving
    // released the strings it held.
    int32_t blocks = g_MemLiveBlocks.load();
    EXPECT_EQ(Run("call messy 0\nret.v", AsInstance(runner)), "string inner");
    EXPECT_EQ(Run("call exiting 0\nret.v", AsInstance(runner)), "real 0");
    EXPECT_EQ(Run("push.s \"caller\"\nconv.s.v\npush.d 3\nconv.d.v\ncall failing 1\nret.v", AsInstance(runner)),
              "error DoDiv :: Divide by zero");
    EXPECT_EQ(Run("push.s \"top\"\npush.d 1\nconv.d.v\nexit", AsInstance(runner)), "real 1");
    // exit inside a with-block over four instances at the top level
    EXPECT_EQ(Run("push.i 5\npushenv e\nb: push.s \"x\"\nexit\ne: popenv b\npush.d 0\nconv.d.v\nret.v", AsInstance(runner)),
              "string x");
    EXPECT_EQ(g_MemLiveBlocks.load(), blocks);
    EXPECT_EQ(VM_LocalsDepth(), 0);
    EXPECT_EQ(g_ArgumentCount, 0);
}

// The argument slots are preset as if a caller were running with one argument, 77. A runtime error
// inside the called script must put those slots back.
TEST_F(VMInterp, ErrorStopRestoresTheCallersArgumentSlots)
{
    AddScript("failing", "push.d 1\npush.d 0\ndiv.d.d\nret.d");
    SValue saved = SValue_Real(77);
    SValue_Assign(&g_Arguments[0], &saved);
    g_ArgumentCount = 1;
    EXPECT_EQ(Run("push.d 3\nconv.d.v\ncall failing 1\nret.v"), "error DoDiv :: Divide by zero");
    EXPECT_EQ(g_Arguments[0].val, 77);
    EXPECT_EQ(g_ArgumentCount, 1);
    // The preset slot holds a variable value, so it is freed here so the test does not leak it.
    SValue_Free(&g_Arguments[0]);
}

// A builtin that starts a fresh script run with one argument of 1 and writes that run's result
// into its own result. It ignores its own arguments.
void RunsNested(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    SValue arg = SValue_Real(1);
    Script_Run(Script_IndexOf("probe"), self, other, 1, result, &arg);
}

// outer gets argument 0 = 5 and argument 1 = 10. The nested run gives probe argument 0 = 1, so
// runs_nested returns 1. outer then reads its argument 1; 11 means the nested run left outer's
// slots intact.
TEST_F(VMInterp, NestedRunFromABuiltinKeepsTheOuterArguments)
{
    Code_Function_Register("runs_nested", RunsNested, 0, 0);
    AddScript("probe", "push.d 0\nconv.d.v\ncall arg 1\nret.v");
    AddScript("outer", "call runs_nested 0\npush.d 1\nconv.d.v\ncall arg 1\nadd.v.v\nret.v");
    EXPECT_EQ(Run("push.d 10\nconv.d.v\npush.d 5\nconv.d.v\ncall outer 2\nret.v"), "real 11");
}

// A fatal error ends the run as if its code had finished: the item on top
// of the stack where the error stopped it becomes the run's result (the
// innermost script's top, when the error came inside one), whether the game
// then ends or the process; with nothing on the stack the result is left
// as it was.
TEST_F(VMInterp, AFatalErrorLeavesTheTopItemAsTheRunsResult)
{
    // deep raises its error while 40000 is on top of its own stack. The expected result is
    // therefore real 40000, not the caller's "outer".
    AddScript("deep", "push.s \"in\"\nconv.s.v\npush.i 40000\nword 0xFF0FFFFF\npopz.i\nret.v");
    // Each row gives the program, the exact error text and the expected result. The last row
    // leaves the preset string unchanged.
    const struct {
        const char* code;
        const char* error;
        const char* result;
    } cases[] = {
        {"push.d 5\nconv.d.v\npush.s \"abc\"\nconv.s.v\nsub.v.v\nret.v",
         "DoSub :: Execution Engine - Cannot operate on string type", "string abc"},
        {"push.s \"kept\"\npush.d 4\npush.d 0\ndiv.d.d\nret.d", "DoDiv :: Divide by zero", "real 0"},
        {"push.s \"outer\"\nconv.s.v\ncall deep 0\nret.v", "Array index must be < 32000", "real 40000"},
        {"push.s \"below\"\nconv.s.v\npush.v noone.x\nret.v",
         "Unable to find any instance for object index '-4' name '<undefined>'", "real 0"},
        {"push.e -7\npushenv e\ne: popenv e\nexit", "Cannot use local in with statement", "real -7"},
        {"call 499999 0\npopz.v\nexit", "call to non-existent script\n", "string preset"},
    };
    // Every case runs twice, once for each setting of returnsToLauncher, and must give the same
    // error and result both times.
    for (bool returns : {true, false}) {
        for (const auto& c : cases) {
            ResetErrors();
            g_TestRunControl.returnsToLauncher = returns;
            std::string error;
            VMBuffer* code = Assembler_Assemble(c.code, &error);
            ASSERT_NE(code, nullptr) << error;
            // The result starts as the string "preset", so a run that sets no result can be told
            // apart from one that sets 0.
            SValue result = SValue_Real(0);
            SValue_SetString(&result, "preset");
            // The flag is cleared before each run, so the check below proves this particular run
            // raised the error.
            g_RuntimeErrorRaised = false;
            // VM_ExecCode is called directly so the result and error state can be inspected before
            // anything resets them.
            VM_ExecCode("t", nullptr, nullptr, code, &result, nullptr, nullptr);
            EXPECT_TRUE(g_RuntimeErrorRaised) << c.code;
            EXPECT_EQ(std::string(g_RuntimeErrorText), c.error) << c.code;
            EXPECT_EQ(ValueText(&result), c.result) << c.code << " returns " << returns;
            SValue_Free(&result);
            // An error raised inside a script call must still pop that script's locals.
            EXPECT_EQ(VM_LocalsDepth(), 0);
            delete code;
        }
    }
    // The shared run control and error state are restored for the tests that follow.
    g_TestRunControl.returnsToLauncher = false;
    ResetErrors();
}

TEST_F(VMInterp, FatalErrorEndsTheProcessWithANonZeroCode)
{
    EXPECT_EQ(Run("push.d 1\npush.d 0\ndiv.d.d\nret.d"), "error DoDiv :: Divide by zero");
    // Run() resets the state; look at it before the reset.
    std::string error;
    // An integer modulo by zero is used as a second fatal error.
    VMBuffer* code = Assembler_Assemble("push.i 1\npush.i 0\nmod.i.i\nret.i", &error);
    // The count of end-the-game requests is captured beforehand, so exactly one new request can be
    // checked for.
    int errorEnds = g_TestRunControl.errorEnds;
    // A null result is passed; the run must still record the error exit state.
    VM_ExecCode("t", nullptr, nullptr, code, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_VMErrorExitCode, VM_ERROR_EXIT_CODE);
    EXPECT_NE(g_VMErrorExitCode, 0);
    EXPECT_TRUE(g_ErrorAbort);
    EXPECT_EQ(g_TestRunControl.errorEnds, errorEnds + 1); // the frame is asked to end the game
    delete code;
}

} // namespace
