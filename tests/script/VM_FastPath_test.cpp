// The interpreter's inline paths (merged local-variable sequences, in-place
// array and string stores, built-in variables of self) must give exactly
// what the instructions give one by one; and the debugger hooks and
// profiler blocks around the loop and the calls.
#include "VMTestSupport.h"
#include "VM_LoopPrograms.h"

#include "Assembler.h"
#include "common/ArmedBreakProgram.h"
#include "common/HangLimit.h"
#include "base/MemoryManager.h"
#include "base/Profiler.h"
#include "base/Timing.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_Step.h"
#include "script/VM_DebugHook.h"
#include "script/VM_Error.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// Starts the profiler's recorder as a debugger does, inside a frame.
void StartRecording()
{
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
}

// The recorder's call tree below sample `at`: "[kind:id xcalls children]".
std::string SampleTree(int32_t at = 0)
{
    std::string out;
    for (int32_t i = g_Profiler.m_pSamples[at].firstChild; i >= 0; i = g_Profiler.m_pSamples[i].nextSibling) {
        const SProfileSample& s = g_Profiler.m_pSamples[i];
        out += std::string("[") + std::to_string(s.key >> 28) + ":" + std::to_string((int32_t)(s.key << 4) >> 4) + " x" +
               std::to_string(s.calls) + SampleTree(i) + "]";
    }
    return out;
}

double s_TestVar = 0;

bool GetTestVar(CInstance*, int32_t, SValue* out)
{
    SValue_SetReal(out, s_TestVar);
    return true;
}
bool SetTestVar(CInstance*, int32_t, const SValue* v)
{
    s_TestVar = v->val;
    return true;
}
bool GetFails(CInstance*, int32_t, SValue*) { return false; }
// Writers of argument slots behind the interpreter's back, as the built-in
// `argument[n]` setters and script_execute do: a built-in function
// (set_arg(n, value)) and a built-in variable whose setter writes slot 14.
void SetArg(SValue*, CInstance*, CInstance*, int32_t, SValue* args) { SValue_Assign(VM_ArgumentSlot((int)args[0].val), &args[1]); }
bool SetArg14(CInstance*, int32_t, const SValue* v)
{
    SValue_Assign(VM_ArgumentSlot(14), v);
    return true;
}
// Built-ins that connect and drop the debugger in the middle of a run.
void LinkOn(SValue*, CInstance*, CInstance*, int32_t, SValue*) { g_VMDebugActive = true; }
void LinkOff(SValue*, CInstance*, CInstance*, int32_t, SValue*) { g_VMDebugActive = false; }

bool SetArg0(CInstance*, int32_t index, const SValue* v)
{
    SValue_SetIndexed(VM_ArgumentSlot(0), v, index);
    return true;
}

// argument0 and argument1 with the script engine's argument getters.
void RegisterArgumentVariables()
{
    if (Variable_FindBuiltIn("argument0") >= 0) return;
    Variable_RegisterBuiltIn("argument0", Variable_ArgumentGetter(0), SetArg0);
    Variable_RegisterBuiltIn("argument1", Variable_ArgumentGetter(1), nullptr);
}

// Built-ins that change the code generation while script calls are in
// flight: one starts a new generation as the debugger's breakpoint changes
// do, the other arms a breakpoint at s_BreakAt.
uint8_t* s_BreakAt = nullptr;
void NewGeneration(SValue*, CInstance*, CInstance*, int32_t, SValue*) { VM_DisarmBreakpoints(); }
void ArmBreak(SValue*, CInstance*, CInstance*, int32_t, SValue*)
{
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
    VM_AddBreakpoint(s_BreakAt);
    VM_ArmBreakpoints();
}

// A debugger as the interpreter sees it through its hook: it counts what the
// interpreter asks of it, and a poll restarts the poll clock as a real one does.
struct FakeDebugger {
    bool connected = false;
    int askedConnected = 0;
    int waits = 0;
    int ticks = 0;
};
FakeDebugger s_Debugger;
const SVMDebugHook kFakeDebugHook = {
    [] {
        s_Debugger.askedConnected++;
        return s_Debugger.connected;
    },
    [] { s_Debugger.waits++; },
    [] {
        s_Debugger.ticks++;
        g_VMDebugLastPoll = Timing_GetMicroseconds();
    },
    [](const char*) {},
};

class VMFast : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        if (Variable_FindBuiltIn("tv") < 0) {
            Variable_RegisterBuiltIn("tv", GetTestVar, SetTestVar);
            Variable_RegisterBuiltIn("tv_ro", GetTestVar, nullptr);
            Variable_RegisterBuiltIn("tv_fail", GetFails, SetTestVar);
        }
        if (Variable_FindBuiltIn("arg14w") < 0) Variable_RegisterBuiltIn("arg14w", GetTestVar, SetArg14);
        if (Code_Function_Find("set_arg") < 0) Code_Function_Register("set_arg", SetArg, 2, 0);
        if (Code_Function_Find("link_on") < 0) {
            Code_Function_Register("link_on", LinkOn, 0, 0);
            Code_Function_Register("link_off", LinkOff, 0, 0);
        }
        if (Code_Function_Find("new_generation") < 0) {
            Code_Function_Register("new_generation", NewGeneration, 0, 0);
            Code_Function_Register("arm_break", ArmBreak, 0, 0);
        }
        s_TestVar = 0;
        s_Debugger = FakeDebugger{};
        g_VMDebugHook = kFakeDebugHook;
    }

    // Runs code in the plain loop, checks that the result starts with
    // `expect`, and that the loop with the debugger hooks, which runs every
    // instruction on its own, gives exactly the same.
    void ExpectBothLoops(const std::string& code, const char* expect, CInstance* self = nullptr)
    {
        ResetErrors();
        Code_FreeArguments();
        std::string got = Run(code.c_str(), self);
        EXPECT_EQ(got.substr(0, std::string(expect).size()), expect) << code;
        ResetErrors();
        Code_FreeArguments();
        g_VMDebugActive = true;
        g_StepState.mode = -1;
        g_VMDebugLastPoll = INT64_MAX / 2;
        EXPECT_EQ(Run(code.c_str(), self), got) << code;
        g_VMDebugActive = false;
    }
};

// A loop "i = 0; while (i < 100) { s = s OP i; i += 1 }" in the shape the
// generator gives it, ending with "return s".
std::string Loop(const char* init, const char* op)
{
    return VMProgram_Accumulate(init, "100", std::string("push.v local.i\n") + op);
}

TEST_F(VMFast, MergedSequencesGiveWhatTheInstructionsGive)
{
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {Loop("push.d 0\npop.v.d local.s", "add.v.v"), "real 4950"},
        {Loop("push.d 10000\npop.v.d local.s", "sub.v.v"), "real 5050"},
        // s holds an int32: no merged step applies, int32 + real gives a real.
        {Loop("push.d 0\nconv.d.v\ncall mk_i32 1\npop.v.v local.s", "add.v.v"), "real 4950"},
        // A string on the left: the general rules raise the error.
        {Loop("push.s \"a\"\npop.v.s local.s", "add.v.v"), "error DoAdd :: Execution Error"},
        // The destination does not exist yet: the store creates it.
        {"push.d 2\npop.v.d local.a\npush.v local.a\npush.d 1\nadd.d.v\npop.v.v local.b\npush.v local.b\nret.v",
         "real 3"},
        {"push.d 2\npop.v.d local.a\npush.v local.a\npush.v local.a\nmul.v.v\npop.v.v local.b\npush.v local.b\nret.v",
         "real 4"},
        // A result left on the stack (no store follows).
        {"push.d 2\npop.v.d local.a\npush.v local.a\npush.d 5\nsub.d.v\nret.v", "real -3"},
        // Comparisons use the epsilon, and the branch is taken or not.
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npop.v.d local.a\npush.v local.a\npush.d 0.3\nseq.d.v\nbf no\n"
         "push.d 1\nconv.d.v\nret.v\nno:\npush.d 0\nconv.d.v\nret.v",
         "real 1"},
        {"push.d 1\npop.v.d local.a\npush.v local.a\npush.d 1\nsgt.d.v\nbt yes\npush.d 0\nconv.d.v\nret.v\n"
         "yes:\npush.d 1\nconv.d.v\nret.v",
         "real 0"},
        // A comparison whose result is stored, not branched on.
        {"push.d 3\npop.v.d local.a\npush.v local.a\npush.d 2\nsge.d.v\nconv.b.v\nret.v", "real 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.code.c_str()), c.expect) << c.code;
}

// The generator pushes whole-number constants as push.e (16 bits) or push.i
// (32 bits), with ".i.v" operations: the merged steps with a constant and the
// inline operations take them, and every case gives exactly what the
// instructions give one by one (the loop with the debugger hooks).
TEST_F(VMFast, WholeNumberConstantsGiveWhatTheInstructionsGive)
{
    struct Case {
        std::string code;
        const char* expect;
    };
    const std::string a5 = "push.d 5\npop.v.d local.a\n";
    const Case cases[] = {
        // op constant, stored into a local, or left on the stack.
        {a5 + "push.v local.a\npush.e 3\nadd.i.v\npop.v.v local.b\npush.v local.b\nret.v", "real 8"},
        {a5 + "push.v local.a\npush.i 100000\nsub.i.v\npop.v.v local.a\npush.v local.a\nret.v", "real -99995"},
        {a5 + "push.v local.a\npush.e -2\nmul.i.v\nret.v", "real -10"},
        {a5 + "push.v local.a\npush.i -2147483648\nmul.i.v\nret.v", "real -10737418240"},
        // Comparisons, branched on or stored.
        {a5 + "push.v local.a\npush.e 5\nseq.i.v\nbf no\npush.e 1\nconv.i.v\nret.v\n"
         "no:\npush.e 0\nconv.i.v\nret.v",
         "real 1"},
        {a5 + "push.v local.a\npush.i 6\nsge.i.v\nbt yes\npush.e 0\nconv.i.v\nret.v\nyes:\npush.e 1\nconv.i.v\nret.v",
         "real 0"},
        {a5 + "push.v local.a\npush.e 4\nsgt.i.v\nconv.b.v\nret.v", "real 1"},
        // The constant on the left.
        {a5 + "push.e 3\npush.v local.a\nsub.v.i\nret.v", "real -2"},
        {a5 + "push.e 3\npush.v local.a\nslt.v.i\nconv.b.v\nret.v", "real 1"},
        // An int32 in the variable: no merged step, int32 op int stays an int32.
        {"push.e 7\nconv.i.v\ncall mk_i32 1\npop.v.v local.a\npush.v local.a\npush.e 1\nadd.i.v\nret.v", "int32 8"},
        {"push.e 7\nconv.i.v\ncall mk_i32 1\npop.v.v local.a\npush.v local.a\npush.e 1\nadd.i.v\npop.v.v local.a\n"
         "push.v local.a\nret.v",
         "int32 8"},
        // A string: the general rules raise the error.
        {"push.s \"a\"\npop.v.s local.a\npush.v local.a\npush.e 1\nadd.i.v\nret.v", "error DoAdd :: Execution Error"},
        // The whole loop as the generator writes it.
        {VMProgram_Accumulate("push.e 0\npop.v.i local.s", "100", "push.v local.i\nadd.v.v"), "real 4950"},
        // A built-in variable of self as the generator names it (self or
        // global): "tv += 2" as one step, and the failing getter's error.
        {"push.e 4\nconv.i.v\npop.v.v selfglobal.tv\npush.v selfglobal.tv\npush.e 2\nadd.i.v\npop.v.v selfglobal.tv\n"
         "push.v selfglobal.tv\nret.v",
         "real 6"},
        {"push.v selfglobal.tv\npush.e 1\nadd.i.v\npop.v.v selfglobal.tv_ro\npush.e 0\nconv.i.v\nret.v",
         "error Pop :: Execution Error - Variable set failed tv_ro - read only variable?"},
        {"push.v selfglobal.tv_fail\nret.v", "error Push :: Execution Error - Variable Get -6.tv_fail("},
        // Reads the store does not follow (a comparison, arithmetic left on
        // the stack) and a "tv *= 3" reached by a branch.
        {"push.e 4\nconv.i.v\npop.v.v selfglobal.tv\npush.v selfglobal.tv\npush.e 5\nslt.i.v\nbf end\n"
         "push.v selfglobal.tv\npush.e 3\nmul.i.v\npop.v.v selfglobal.tv\nend:\npush.v selfglobal.tv\nret.v",
         "real 12"},
        {"push.e 4\nconv.i.v\npop.v.v selfglobal.tv\npush.v selfglobal.tv\npush.e 2\nsub.i.v\nret.v", "real 2"},
    };
    for (const Case& c : cases) ExpectBothLoops(c.code, c.expect);
}

// "a[i] = value" and "a[i]" with i a local, in the generator's shape.
std::string Store(const char* value, const char* index)
{
    return std::string("push.d ") + value + "\nconv.d.v\npush.d " + index +
           "\npop.v.d local.i\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n";
}
std::string Load() { return "push.v local.i\nconv.v.i\npush.v local.a[]\n"; }

// The decoded sequences keep their conditions on the values: a destination
// that holds a string or an array, a first local that is an int, locals
// beyond the decoded table's numbering, and scripts whose locals are numbered
// differently sharing the pooled lists.
TEST_F(VMFast, DecodedSequencesCheckTheValuesEveryTime)
{
    // 18 locals v0..v17, each incremented 10 times through "v = v + 1".
    std::string many = "push.d 0\npop.v.d local.i\n";
    for (int k = 0; k < 18; k++) many += "push.d " + std::to_string(k) + "\npop.v.d local.v" + std::to_string(k) + "\n";
    many += "top:\npush.v local.i\npush.d 10\nslt.d.v\nbf end\n";
    for (int k = 0; k < 18; k++) {
        std::string v = "local.v" + std::to_string(k);
        many += "push.v " + v + "\npush.d 1\nadd.d.v\npop.v.v " + v + "\n";
    }
    many += "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\n";
    for (int k = 0; k < 18; k++) many += "push.v local.v" + std::to_string(k) + (k ? "\nadd.v.v\n" : "\n");
    many += "ret.v";

    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        // The destination holds a string the first time: the store replaces it.
        {"push.s \"x\"\npop.v.s local.b\npush.d 2\npop.v.d local.a\npush.v local.a\npush.d 1\nadd.d.v\n"
         "pop.v.v local.b\npush.v local.b\nret.v",
         "real 3"},
        {"push.s \"x\"\npop.v.s local.b\npush.d 2\npop.v.d local.a\npush.v local.a\npush.v local.a\nadd.v.v\n"
         "pop.v.v local.b\npush.v local.b\nret.v",
         "real 4"},
        // The second local of "a op b" is a string: the general rule's error.
        {"push.s \"x\"\npop.v.s local.b\npush.d 2\npop.v.d local.a\npush.v local.a\npush.v local.b\nadd.v.v\n"
         "pop.v.v local.c\npush.v local.c\nret.v",
         "error DoAdd :: Execution Error"},
        // The first local is an int32: int32 + real.
        {"push.d 5\nconv.d.v\ncall mk_i32 1\npop.v.v local.a\npush.v local.a\npush.d 1\nadd.d.v\npop.v.v local.a\n"
         "push.v local.a\nret.v",
         "real 6"},
        // The first local becomes a string inside the loop: the decoded
        // step of the loop test is not taken from then on.
        {"push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 3\nslt.d.v\nbf end\npush.s \"s\"\npop.v.s local.i\n"
         "b top\nend:\npush.v local.i\nret.v",
         "error DoSet :: Invalid comparison"},
        {many, "real 333"},
        // Array elements at an index held by a local: append, overwrite,
        // a fractional index, a string element, out of range, negative,
        // and a second holder of the array.
        {Store("10", "0") + Store("20", "1") + Store("30", "1") + "push.d 1.6\npop.v.d local.i\n" + Load() +
             "push.d 0.2\npop.v.d local.i\n" + Load() + "add.v.v\nret.v",
         "real 40"},
        {"push.s \"s\"\nconv.s.v\npush.d 0\npop.v.d local.i\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n" + Load() +
             "ret.v",
         "string s"},
        {Store("1", "0") + "push.d 5\npop.v.d local.i\n" + Load() + "ret.v",
         "error Push :: Execution Error - Variable Index [0,5] out of range [1,1] - -7.a("},
        {Store("1", "0") + Store("2", "-1") + "push.d 0\nconv.d.v\nret.v",
         "error Pop :: Execution Error - Variable Index [0,-1] out of range [1,1] - -7.a("},
        // a owns the array b shares: a's write is seen through b; b's copies.
        {Store("1", "0") + "push.v local.a\npop.v.v local.b\n" + Store("7", "0") + "push.i 0\npush.v local.b[]\nret.v",
         "real 7"},
        {Store("1", "0") + "push.v local.a\npop.v.v local.b\npush.d 2\nconv.d.v\npush.v local.i\nconv.v.i\n"
             "pop.v.v local.b[]\n" + Load() + "ret.v",
         "real 1"},
    };
    for (const Case& c : cases) ExpectBothLoops(c.code, c.expect);

    // Two scripts, each with a loop over its own locals numbered in the
    // opposite order, calling each other: the pooled lists change hands.
    AddScript("count_ab", Loop("push.d 0\npop.v.d local.s", "add.v.v").c_str());
    AddScript("count_ba", R"(
        push.d 0
        pop.v.d local.i
        push.d 0
        pop.v.d local.s
    top:
        push.v local.s
        push.v local.i
        add.v.v
        pop.v.v local.s
        push.v local.i
        push.d 1
        add.d.v
        pop.v.v local.i
        push.v local.i
        push.d 10
        slt.d.v
        bt top
        call count_ab 0
        push.v local.s
        add.v.v
        ret.v
    )");
    EXPECT_EQ(Run(R"(
        push.d 0
        pop.v.d local.n
        push.d 0
        pop.v.d local.t
    top:
        push.v local.n
        push.d 3
        slt.d.v
        bf end
        call count_ba 0
        push.v local.t
        add.v.v
        pop.v.v local.t
        push.v local.n
        push.d 1
        add.d.v
        pop.v.v local.n
        b top
    end:
        push.v local.t
        ret.v
    )"), "real 14985"); // 3 * (4950 + 45)
}

// A script call saves and restores only the argument slots in use: every
// slot a callee did not get reads real 0, and the caller gets every slot
// back, whoever wrote them (built-in functions, built-in variable setters,
// beyond the caller's own count).
TEST_F(VMFast, ArgumentSlotsAcrossCallsWhoeverWroteThem)
{
    // peek(n): the value of argument slot n.
    AddScript("peek", "push.d 0\nconv.d.v\ncall arg 1\ncall arg 1\nret.v");
    const char* setNine = "push.s \"x9\"\nconv.s.v\npush.d 9\nconv.d.v\ncall set_arg 2\npopz.v\n";
    // writes slot 12 through a built-in and slot 14 through a variable
    // setter, peeks into a nested call, then returns its own slot 14
    AddScript("writer", R"(
        push.s "w12"
        conv.s.v
        push.d 12
        conv.d.v
        call set_arg 2
        popz.v
        push.s "s14"
        conv.s.v
        pop.v.v self.arg14w
        push.d 14
        conv.d.v
        call peek 1
        popz.v
        push.d 12
        conv.d.v
        call peek 1
        popz.v
        push.d 14
        conv.d.v
        call arg 1
        ret.v
    )");
    AddScript("slot9_in_callee", (std::string(setNine) + "push.d 9\nconv.d.v\ncall peek 1\nret.v").c_str());
    AddScript("slot9_after", (std::string(setNine) + "push.d 9\nconv.d.v\ncall peek 1\npopz.v\npush.d 9\nconv.d.v\n"
                              "call arg 1\nret.v").c_str());
    AddScript("slot2_in_callee", "push.d 2\nconv.d.v\ncall peek 1\nret.v");
    AddScript("slot2_after", "push.d 2\nconv.d.v\ncall peek 1\npopz.v\npush.d 2\nconv.d.v\ncall arg 1\nret.v");
    AddScript("writer_then", "call writer 0\npopz.v\npush.d 12\nconv.d.v\ncall arg 1\nret.v");
    AddScript("writer_then14", "call writer 0\npopz.v\npush.d 14\nconv.d.v\ncall arg 1\nret.v");

    const std::string abc = "push.s \"c\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\n";
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {"call slot9_in_callee 0\nret.v", "real 0"},
        {"call slot9_after 0\nret.v", "string x9"},
        {abc + "call slot2_in_callee 3\nret.v", "real 0"},
        {abc + "call slot2_after 3\nret.v", "string c"},
        {"call writer 0\nret.v", "string s14"},
        {"call writer_then 0\nret.v", "real 0"},
        {abc + "call writer_then14 3\nret.v", "real 0"},
        // The top level's slot 9, written before the run, comes back too.
        {std::string(setNine) + "call writer_then 0\npopz.v\npush.d 9\nconv.d.v\ncall arg 1\nret.v", "string x9"},
    };
    // A first run fills the interpreter's pools; then no case leaves a block.
    EXPECT_EQ(Run(cases[0].code.c_str()), cases[0].expect);
    Code_FreeArguments();
    int32_t blocks = g_MemLiveBlocks.load();
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.code.c_str()), c.expect) << c.code;
        Code_FreeArguments();
        EXPECT_EQ(g_MemLiveBlocks.load(), blocks) << c.code;
    }
}

// A call's frame lies below the arguments it passed, which move into the
// argument slots: every count up to sixteen, strings among them, nested
// calls and a callee that fails leave every value released and the caller's
// slots as they were.
TEST_F(VMFast, ScriptCallsMoveTheirArgumentsIntoTheSlots)
{
    AddScript("count", "call arg_count 0\nret.v");
    // the last argument: arg(arg_count() - 1)
    AddScript("last", "call arg_count 0\npush.d 1\nsub.d.v\ncall arg 1\nret.v");
    // passes three values on to last, then returns its own argument1
    AddScript("outer", "push.s \"c\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall last 3\n"
                       "popz.v\npush.d 1\nconv.d.v\ncall arg 1\nret.v");
    AddScript("failing", "push.d 1\nconv.d.v\ncall arg 1\npush.d 1\npush.d 0\ndiv.d.d\nret.d");
    // n values pushed as a call passes them (the last one first): "s0".."s<n-1>"
    auto strings = [](int n) {
        std::string code;
        for (int i = n - 1; i >= 0; i--) code += "push.s \"s" + std::to_string(i) + "\"\nconv.s.v\n";
        return code;
    };
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {"call count 0\nret.v", "real 0"},
        {strings(1) + "call count 1\nret.v", "real 1"},
        {strings(16) + "call count 16\nret.v", "real 16"},
        {strings(1) + "call last 1\nret.v", "string s0"},
        {strings(16) + "call last 16\nret.v", "string s15"},
        // the result takes the place of the arguments under the caller's own values
        {"push.s \"under\"\nconv.s.v\n" + strings(5) + "call last 5\npopz.v\nret.v", "string under"},
        {strings(2) + "call outer 2\nret.v", "string s1"},
        {strings(3) + "call failing 3\nret.v", "error DoDiv :: Divide by zero"},
    };
    // A first run fills the interpreter's pools; then no case leaves a block.
    EXPECT_EQ(Run(cases[1].code.c_str()), cases[1].expect);
    Code_FreeArguments();
    int32_t blocks = g_MemLiveBlocks.load();
    for (const Case& c : cases) {
        ExpectBothLoops(c.code, c.expect);
        Code_FreeArguments();
        EXPECT_EQ(g_MemLiveBlocks.load(), blocks) << c.code;
        EXPECT_EQ(VM_LocalsDepth(), 0) << c.code;
        EXPECT_EQ(g_ArgumentCount, 0) << c.code;
    }
}

// g(n) = n < 2 ? n : g(n - 1) + g(n - 2) + n, with n a local read after
// both calls; `leaf` runs first at every n < 2.
std::string Recursive(const char* name, const char* leaf)
{
    return std::string("push.d 0\nconv.d.v\ncall arg 1\npop.v.v local.n\npush.v local.n\npush.d 2\nslt.d.v\nbf rec\n") +
           leaf + "push.v local.n\nret.v\nrec:\npush.v local.n\npush.d 1\nsub.d.v\ncall " + name +
           " 1\npush.v local.n\npush.d 2\nsub.d.v\ncall " + name + " 1\nadd.v.v\npush.v local.n\nadd.v.v\nret.v";
}

// The address of the nth instruction (from 1) of operation `op` in a script.
uint8_t* NthOp(int32_t script, uint32_t op, int n)
{
    const VMBuffer* code = g_Scripts.scripts[script]->m_pCode->m_pByteCode;
    for (int32_t at = 0; at < code->m_Length;) {
        uint32_t w = VM_ReadWord(code->m_pBuffer + at);
        if (VM_Op(w) == op && --n == 0) return code->m_pBuffer + at;
        at += 4 + ((w & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(w)) : 0);
    }
    return nullptr;
}

// A script call and its return take the caller's and the callee's decoded
// tables without looking them up while the code generation stays the same:
// recursion with locals, a new generation or a breakpoint armed (in the
// caller, or in a script with calls of itself in flight) while calls are in
// flight, an error or an exit deep in nested calls, calls from inside a
// with-block. Each gives the same in both loops and leaves no block and no
// locals list behind.
TEST_F(VMFast, ScriptCallsAcrossNewCodeGenerations)
{
    TestInstance* runner = AddInstance(100100, 1);
    AddInstance(100001, 5);
    AddInstance(100002, 5);
    AddScript("rg", Recursive("rg", "").c_str());
    AddScript("gen_rg", Recursive("gen_rg", "call new_generation 0\npopz.v\n").c_str());
    // deep_fail(n): n < 1 divides by zero, else deep_fail(n - 1) + n
    AddScript("deep_fail", "push.d 0\nconv.d.v\ncall arg 1\npop.v.v local.n\npush.v local.n\npush.d 1\nslt.d.v\nbf rec\n"
                           "push.d 1\npush.d 0\ndiv.d.d\nret.d\nrec:\npush.v local.n\npush.d 1\nsub.d.v\n"
                           "call deep_fail 1\npush.v local.n\nadd.v.v\nret.v");
    // exit_deep(n): n < 1 exits (its caller gets real 0), else exit_deep(n - 1) + n
    AddScript("exit_deep", "push.d 0\nconv.d.v\ncall arg 1\npop.v.v local.n\npush.v local.n\npush.d 1\nslt.d.v\n"
                           "bf rec\nexit\nrec:\npush.v local.n\npush.d 1\nsub.d.v\ncall exit_deep 1\npush.v local.n\n"
                           "add.v.v\nret.v");
    // arms the breakpoint, then returns rg(argument0)
    AddScript("arm_then_rg", "call arm_break 0\npopz.v\npush.d 0\nconv.d.v\ncall arg 1\ncall rg 1\nret.v");
    // rg(n) + 1 through arm_then_rg, with its local a set before the call
    int32_t caller = AddScript("bp_caller", "push.d 1\npop.v.d local.a\npush.d 0\nconv.d.v\ncall arg 1\n"
                                            "call arm_then_rg 1\npush.v local.a\nadd.v.v\nret.v");
    // rg(argument0 - 1) with a breakpoint armed at rg's first add when the
    // innermost call of rg(argument0) met its leaf (argument0 calls in flight)
    int32_t armInRg = AddScript("arm_in_rg", Recursive("arm_in_rg", "call arm_break 0\npopz.v\n").c_str());
    // the sum of 0..99 twice, with a breakpoint armed inside a decoded
    // sequence of the loop between the two calls (the first one decoded it)
    int32_t loop = AddScript("loop100", Loop("push.d 0\npop.v.d local.s", "add.v.v").c_str());
    AddScript("loop_twice", "call loop100 0\ncall arm_break 0\npopz.v\ncall loop100 0\nadd.v.v\nret.v");
    // argument0 < 2 (1 or 0) from the script's first instruction on, twice,
    // with a breakpoint armed on the comparison between the two calls
    RegisterArgumentVariables();
    int32_t below2 = AddScript("below2", "push.v self.argument0\npush.d 2\nslt.d.v\nbt yes\npush.d 0\nconv.d.v\n"
                                         "ret.v\nyes:\npush.d 1\nconv.d.v\nret.v");
    AddScript("below2_twice", "push.d 1\nconv.d.v\ncall below2 1\ncall arm_break 0\npopz.v\npush.d 1\nconv.d.v\n"
                              "call below2 1\nadd.v.v\nret.v");
    const std::string withRg = "push.d 0\npop.v.d local.s\npush.i 5\npushenv e\nb: push.d 6\nconv.d.v\ncall rg 1\n"
                               "push.v local.s\nadd.v.v\npop.v.v local.s\ne: popenv b\npush.v local.s\nret.v";
    struct Case {
        std::string code;
        const char* expect;
        uint8_t* breakAt; // where arm_break arms its breakpoint
        // Code generations the two runs started: arm_break starts three,
        // and a breakpoint met starts more (disarmed and armed again), so
        // a breakpoint missed shows here.
        uint32_t generations;
    };
    const Case cases[] = {
        {"push.d 10\nconv.d.v\ncall rg 1\nret.v", "real 364", nullptr, 0},
        // a new generation at each of the 34 leaves, in both loops
        {"push.d 8\nconv.d.v\ncall gen_rg 1\nret.v", "real 133", nullptr, 68},
        // the breakpoint on bp_caller's push of local a, met after the return
        {"push.d 4\nconv.d.v\ncall bp_caller 1\nret.v", "real 15", NthOp(caller, OP_PUSH, 3), 12},
        // armed at each of the 13 leaves of arm_in_rg(6), met as the frames
        // that recursed go on after their calls
        {"push.d 6\nconv.d.v\ncall arm_in_rg 1\nret.v", "real 46", NthOp(armInRg, OP_ADD, 1), 152},
        // met on each of the second call's 100 passes
        {"call loop_twice 0\nret.v", "real 9900", NthOp(loop, OP_POP, 4), 608},
        {"call below2_twice 0\nret.v", "real 2", NthOp(below2, OP_SLT, 1), 14},
        {"push.d 4\nconv.d.v\ncall deep_fail 1\nret.v", "error DoDiv :: Divide by zero", nullptr, 0},
        {"push.d 3\nconv.d.v\ncall exit_deep 1\nret.v", "real 6", nullptr, 0},
        {withRg, "real 92", nullptr, 0},
    };
    // A first run fills the interpreter's pools (the with-block's instance
    // list too); then no case leaves a block.
    EXPECT_EQ(Run(withRg.c_str(), AsInstance(runner)), "real 92");
    Code_FreeArguments();
    int32_t blocks = g_MemLiveBlocks.load();
    for (const Case& c : cases) {
        s_BreakAt = c.breakAt;
        const uint32_t generation = g_VMCodeGeneration;
        ExpectBothLoops(c.code, c.expect, AsInstance(runner));
        EXPECT_EQ(g_VMCodeGeneration - generation, c.generations) << c.code;
        VM_DisarmBreakpoints();
        VM_ClearBreakpoints();
        Code_FreeArguments();
        EXPECT_EQ(g_MemLiveBlocks.load(), blocks) << c.code;
        EXPECT_EQ(VM_LocalsDepth(), 0) << c.code;
    }
}

// Code that names no local variable runs without a locals list; a local
// reached through an instance on the stack takes one on first use, in any
// order with the lists of the scripts it calls, and every list goes back to
// the pool however the script ends.
TEST_F(VMFast, LocalsListTakenOnFirstUse)
{
    // argument0 + 1, no locals
    AddScript("nolocals", "push.d 0\nconv.d.v\ncall arg 1\npush.d 1\nadd.d.v\nret.v");
    // x = argument0 through the local instance on the stack; returns x * 2
    AddScript("stacklocal", "push.d 0\nconv.d.v\ncall arg 1\npush.i -7\npop.v.v [].x\npush.i -7\npush.v [].x\n"
                            "push.d 2\nmul.d.v\nret.v");
    // a = 3; returns stacklocal(4) + a
    AddScript("withlocal", "push.d 3\npop.v.d local.a\npush.d 4\nconv.d.v\ncall stacklocal 1\npush.v local.a\nadd.v.v\n"
                           "ret.v");
    AddScript("stackfails", "push.d 1\nconv.d.v\npush.i -7\npop.v.v [].x\npush.d 1\npush.d 0\ndiv.d.d\nret.d");
    const std::string setY = "push.d 6\nconv.d.v\npush.i -7\npop.v.v [].y\n";
    const std::string getY = "push.i -7\npush.v [].y\n";
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {"push.d 4\nconv.d.v\ncall nolocals 1\nret.v", "real 5"},
        {"push.d 4\nconv.d.v\ncall stacklocal 1\nret.v", "real 8"},
        {"call withlocal 0\nret.v", "real 11"},
        // the top level takes its list before the calls, or after them
        {setY + "call withlocal 0\n" + getY + "add.v.v\nret.v", "real 17"},
        {"call withlocal 0\n" + setY + getY + "add.v.v\nret.v", "real 17"},
        // a local never set reads as real 0 from a list taken for the read
        {getY + "ret.v", "real 0"},
        {setY + "call stackfails 0\nret.v", "error DoDiv :: Divide by zero"},
    };
    for (const Case& c : cases) {
        ExpectBothLoops(c.code, c.expect);
        EXPECT_EQ(VM_LocalsDepth(), 0) << c.code;
    }
}

// "i += 1" and the jump back to the loop's test run as one step: the jump
// counts as a branch (every 4096th pumps the window messages) as the plain
// jump does, and a counter that holds no real runs the instructions.
TEST_F(VMFast, CounterStepTakesTheJumpBack)
{
    auto loop = [](const std::string& init) {
        return init + "\ntop:\npush.v local.i\npush.e 5000\nslt.i.v\nbf end\npush.v local.i\npush.e 1\nadd.i.v\n"
                      "pop.v.v local.i\nb top\nend:\npush.v local.i\nret.v\n";
    };
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {loop("push.e 0\npop.v.i local.i"), "real 5000"},
        {loop("push.d 0.5\npop.v.d local.i"), "real 5000.5"},
        {loop("push.e 0\nconv.i.v\ncall mk_i32 1\npop.v.v local.i"), "int32 5000"},
        {loop("push.s \"a\"\npop.v.s local.i"), "error"},
        // The jump back lands on the loop's test of the stored local: the
        // counter, the jump and the test are one step. Down-counting with a
        // test that branches on true, a test at the end of the code
        // (do-while shape), tests within the epsilon, a test on a local
        // other than the counter, and a counter stored from another local.
        {"push.e 10\npop.v.i local.i\npush.e 0\npop.v.i local.s\ntop:\npush.v local.i\npush.e 0\nsgt.i.v\nbf end\n"
         "push.v local.s\npush.v local.i\nadd.v.v\npop.v.v local.s\npush.v local.i\npush.e 2\nsub.i.v\n"
         "pop.v.v local.i\nb top\nend:\npush.v local.s\nret.v",
         "real 30"},
        {"push.i 200000\npop.v.i local.i\nb test\nbody:\npush.v local.i\npush.e 3\nmul.i.v\npop.v.v local.i\nb test\n"
         "test:\npush.v local.i\npush.i 100000\nslt.i.v\nbt body\npush.v local.i\nret.v",
         "real 200000"},
        {"push.e 1\npop.v.i local.i\nb test\nbody:\npush.v local.i\npush.e 3\nmul.i.v\npop.v.v local.i\nb test\n"
         "test:\npush.v local.i\npush.i 100000\nslt.i.v\nbt body\npush.v local.i\nret.v",
         "real 177147"},
        {"push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 0.3\nslt.d.v\nbf end\npush.v local.i\npush.d 0.1\n"
         "add.d.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
         "real 0.3"},
        {"push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 0.3\nsle.d.v\nbf end\npush.v local.i\npush.d 0.1\n"
         "add.d.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
         "real 0.4"},
        {"push.e 0\npop.v.i local.i\npush.e 0\npop.v.i local.j\ntop:\npush.v local.j\npush.e 5\nslt.i.v\nbf end\n"
         "push.v local.j\npush.e 1\nadd.i.v\npop.v.v local.j\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
         "b top\nend:\npush.v local.i\nret.v",
         "real 5"},
        {"push.e 0\npop.v.i local.i\npush.e 0\npop.v.i local.j\ntop:\npush.v local.i\npush.e 7\nslt.i.v\nbf end\n"
         "push.v local.i\npop.v.v local.j\npush.v local.j\npush.e 2\nadd.i.v\npop.v.v local.i\nb top\nend:\n"
         "push.v local.i\nret.v",
         "real 8"},
        // The counter becomes an int32 in the body: the step checks it on
        // every pass and the instructions run one by one.
        {"push.e 0\npop.v.i local.i\ntop:\npush.v local.i\npush.e 4\nslt.i.v\nbf end\npush.v local.i\npush.e 2\n"
         "seq.i.v\nbf skip\npush.v local.i\ncall mk_i32 1\npop.v.v local.i\nskip:\npush.v local.i\npush.e 1\n"
         "add.i.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
         "int32 4"},
    };
    for (const Case& c : cases) ExpectBothLoops(c.code, c.expect);

    // 5,000 passes: 5,001 tests and 5,000 jumps back.
    const std::string counted = cases[0].code;
    uint32_t before = g_BranchCounter;
    EXPECT_EQ(Run(counted.c_str()), "real 5000");
    EXPECT_EQ(g_BranchCounter - before, 10001u);
    g_VMDebugActive = true;
    g_StepState.mode = -1;
    g_VMDebugLastPoll = INT64_MAX / 2;
    before = g_BranchCounter;
    EXPECT_EQ(Run(counted.c_str()), "real 5000");
    g_VMDebugActive = false;
    EXPECT_EQ(g_BranchCounter - before, 10001u);

    // The window messages are pumped at every 4096th branch, whether the
    // count reaches it at the merged step's first branch or its second:
    // counts starting just below a multiple, in both loops.
    static int s_Pumps;
    Timing_SetMessagePump([] { s_Pumps++; });
    for (uint32_t start : {4093u, 4094u, 4095u, 4096u, 8190u}) {
        for (bool debugLoop : {false, true}) {
            g_VMDebugActive = debugLoop;
            g_StepState.mode = -1;
            g_VMDebugLastPoll = INT64_MAX / 2;
            g_BranchCounter = start;
            s_Pumps = 0;
            EXPECT_EQ(Run(counted.c_str()), "real 5000");
            g_VMDebugActive = false;
            // Multiples of 4096 in (start, start + 10001].
            int expected = (int)((start + 10001u) / 4096u - start / 4096u);
            EXPECT_EQ(s_Pumps, expected) << "from " << start << (debugLoop ? " with the hooks" : "");
        }
    }
    Timing_SetMessagePump(nullptr);
}

// Code reaches its end by running off its last instruction, by a branch to
// its end, or by a branch past it (code that did not pass the load-time
// check): a script then returns real 0 and the run goes on, in both loops.
// The end is found through the decoded table's end entries: a branch past
// them must not be read through the table (the sanitizers see such a read).
TEST_F(VMFast, CodeEndsAtItsEndWhereverABranchTakesIt)
{
    // Rewrites every branch to the end of `code` to go `past` bytes further.
    auto pastTheEnd = [](VMBuffer* code, int32_t past) {
        for (int32_t at = 0; at < code->m_Length;) {
            uint32_t w = VM_ReadWord(code->m_pBuffer + at);
            uint32_t op = VM_Op(w);
            if ((op == OP_B || op == OP_BT || op == OP_BF) && at + 4 * VM_BranchWords(w) == code->m_Length) {
                uint32_t words = (uint32_t)((code->m_Length + past - at) / 4);
                w = (w & 0xFF000000u) | (words & 0x00FFFFFFu);
                std::memcpy(code->m_pBuffer + at, &w, 4);
            }
            at += 4 + ((w & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(w)) : 0);
        }
    };
    struct Case {
        const char* script;
        int32_t past; // bytes the branches go past the end (0: to the end)
    };
    // A plain branch, a test on a local that branches when true (the decoded
    // compare-and-branch step) and one that branches when false, with and
    // without a number left on the stack (past the end the stack's layout
    // is not known: nothing that owns memory is left there), and the code's
    // last instruction taking an operand.
    const char* plain = "push.d 4\npop.v.d local.a\npush.d 9\nconv.d.v\nb out\npush.d 1\nconv.d.v\nret.v\nout:";
    const char* whenTrue = "push.d 4\npop.v.d local.a\npush.d 9\nconv.d.v\ntop:\npush.v local.a\npush.d 5\n"
                           "slt.d.v\nbt out\nb top\nout:";
    const char* whenFalse = "push.d 4\npop.v.d local.a\ntop:\npush.v local.a\npush.d 3\nslt.d.v\nbf out\nb top\nout:";
    const char* offTheEnd = "push.d 4\npop.v.d local.a\npush.d 9\nconv.d.v\npopz.v\npush.d 2";
    const Case cases[] = {
        {plain, 0},    {plain, 4},     {plain, 8},     {plain, 4000},       {whenTrue, 0},
        {whenTrue, 12}, {whenFalse, 0}, {whenFalse, 8}, {whenFalse, 1 << 20}, {offTheEnd, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "ends" + std::to_string(n++);
        int32_t index = AddScript(name.c_str(), c.script);
        pastTheEnd(Script_Get(index)->GetCode()->m_pByteCode, c.past);
        // The script returns real 0; the caller goes on and adds 1.
        std::string caller = "call " + name + " 0\npush.d 1\nadd.d.v\nret.v";
        ExpectBothLoops(caller, "real 1");
    }
    // At the top of a run a branch to the end ends the run, its result the
    // item left on top.
    ExpectBothLoops("push.d 7\nconv.d.v\nb out\npush.d 1\nconv.d.v\nret.v\nout:", "real 7");
    ExpectBothLoops("push.d 7\nconv.d.v\npush.d 1\npush.d 0\nslt.d.d\nbf out\npopz.v\npush.d 2\nconv.d.v\nout:",
                    "real 7");

    // Code whose length is not a whole number of words (it does not pass
    // the load-time check): an exit sends the run to the end, which lies
    // inside the table's last word. The stack's layout of such code is not
    // known, so the run leaves its result as it was.
    std::string error;
    VMBuffer* exits = Assembler_Assemble("push.d 1\nconv.d.v\nexit\npush.d 2\nconv.d.v", &error);
    ASSERT_NE(exits, nullptr) << error;
    for (int32_t extra : {1, 2, 3}) {
        uint8_t* bytes = (uint8_t*)MemoryManager_Alloc(exits->m_Length + extra);
        std::memcpy(bytes, exits->m_pBuffer, (size_t)exits->m_Length);
        VMBuffer odd(bytes, exits->m_Length + extra, true);
        for (bool debugLoop : {false, true}) {
            g_VMDebugActive = debugLoop;
            g_StepState.mode = -1;
            g_VMDebugLastPoll = INT64_MAX / 2;
            SValue result = SValue_Real(0);
            g_RuntimeErrorRaised = false;
            VM_ExecCode("odd", nullptr, nullptr, &odd, &result, nullptr, nullptr);
            g_VMDebugActive = false;
            EXPECT_EQ(ValueText(&result), "real 0") << extra << (debugLoop ? " with the hooks" : "");
            EXPECT_FALSE(g_RuntimeErrorRaised);
            SValue_Free(&result);
        }
    }
    delete exits;
}

// A breakpoint armed inside a decoded sequence after the code ran once is
// still met on every pass (the loop sees it through the break handler,
// which pauses the profiler), and the result is unchanged.
TEST_F(VMFast, BreakpointInsideADecodedSequenceIsMet)
{
    std::string error;
    VMBuffer* code = Assembler_Assemble(Loop("push.d 0\npop.v.d local.s", "add.v.v").c_str(), &error);
    ASSERT_NE(code, nullptr) << error;
    SValue result = SValue_Real(0);
    VM_ExecCode("bp", nullptr, nullptr, code, &result, nullptr, nullptr);
    EXPECT_EQ(ValueText(&result), "real 4950");
    // The fourth pop (s and i set, s stored, then the store of "i = i + 1").
    uint8_t* pop = nullptr;
    int pops = 0;
    for (int32_t at = 0; at < code->m_Length && !pop;) {
        uint32_t w = VM_ReadWord(code->m_pBuffer + at);
        if (VM_Op(w) == OP_POP && ++pops == 4) pop = code->m_pBuffer + at;
        at += 4 + ((w & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(w)) : 0);
    }
    ASSERT_NE(pop, nullptr);
    VM_ClearBreakpoints();
    VM_AddBreakpoint(pop);
    VM_ArmBreakpoints();
    StartRecording();
    const uint32_t generation = g_VMCodeGeneration;
    VM_ExecCode("bp", nullptr, nullptr, code, &result, nullptr, nullptr);
    EXPECT_EQ(ValueText(&result), "real 4950");
    // Each break disarms the breakpoints and arms them again: met 100 times.
    EXPECT_EQ(g_VMCodeGeneration - generation, 200u);
    // The first break paused the recording.
    EXPECT_TRUE(g_Profiler.m_Paused);
    EXPECT_EQ(g_ProfilerActive, 0);
    g_Profiler.Free();
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
    // Disarmed, the sequences are decoded again.
    VM_ExecCode("bp", nullptr, nullptr, code, &result, nullptr, nullptr);
    EXPECT_EQ(ValueText(&result), "real 4950");
    SValue_Free(&result);
    delete code;
}

// "a[i] = x" and "d = x op a[i]" on locals x, i, a and d.
std::string StoreLocal(const char* x, const char* index)
{
    return std::string("push.d ") + x + "\npop.v.d local.x\npush.d " + index +
           "\npop.v.d local.i\npush.v local.x\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n";
}
std::string AddElement(const char* index)
{
    return std::string("push.d ") + index +
           "\npop.v.d local.i\npush.v local.s\npush.v local.i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n";
}

// The merged element steps keep every condition of the instructions they
// stand for: kinds of x, of the element and of d, the index, rows that grow
// one element at a time or with a gap, and arrays shared with another
// variable. Each case also runs in the loop with the debugger hooks.
TEST_F(VMFast, MergedElementStepsGiveWhatTheInstructionsGive)
{
    const std::string sum = "push.d 0.5\npop.v.d local.s\n";
    // b shares a's two elements, then b[i] = i for i = 2, 3, 4.
    std::string grownCopy = StoreLocal("4", "0") + StoreLocal("5", "1") + "push.v local.a\npop.v.v local.b\n";
    for (const char* i : {"2", "3", "4"})
        grownCopy += std::string("push.d ") + i +
                     "\npop.v.d local.i\npush.v local.i\npush.v local.i\nconv.v.i\npop.v.v local.b[]\n";
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {VMProgram_ArrayFillSum("1000"), "real 499500"},
        // Past the first row of the array (32000 elements a row).
        {VMProgram_ArrayFillSum("33000"), "real 544483500"},
        {StoreLocal("4", "0") + StoreLocal("6", "1") + StoreLocal("8", "1") + sum + AddElement("0") +
             AddElement("1.4") + "push.v local.s\nret.v",
         "real 12.5"},
        // A gap: the elements between read real 0.
        {StoreLocal("4", "0") + StoreLocal("6", "5") + sum + AddElement("3") + AddElement("5") + "push.v local.s\nret.v",
         "real 6.5"},
        // x holds a string: stored as the string.
        {"push.s \"t\"\npop.v.s local.x\npush.d 0\npop.v.d local.i\npush.v local.x\npush.v local.i\nconv.v.i\n"
         "pop.v.v local.a[]\npush.i 0\npush.v local.a[]\nret.v",
         "string t"},
        // The element is a string, an int32, or missing.
        {"push.s \"t\"\nconv.s.v\npush.d 0\npop.v.d local.i\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n" + sum +
             AddElement("0") + "push.v local.s\nret.v",
         "error DoAdd :: Execution Error"},
        {"push.d 3\nconv.d.v\ncall mk_i32 1\npush.d 0\npop.v.d local.i\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n" +
             sum + AddElement("0") + "push.v local.s\nret.v",
         "real 3.5"},
        {StoreLocal("4", "0") + sum + AddElement("2") + "push.v local.s\nret.v",
         "error Push :: Execution Error - Variable Index [0,2] out of range [1,1] - -7.a("},
        {StoreLocal("4", "0") + StoreLocal("5", "-2") + "push.d 0\nconv.d.v\nret.v",
         "error Pop :: Execution Error - Variable Index [0,-2] out of range [1,1] - -7.a("},
        // s holds a string, or is missing (read as real 0); d holds a string
        // and is replaced by the product.
        {StoreLocal("4", "0") + "push.s \"t\"\npop.v.s local.s\n" + AddElement("0") + "push.v local.s\nret.v",
         "error DoAdd :: Execution Error"},
        {StoreLocal("4", "0") + AddElement("0") + "push.v local.s\nret.v", "real 4"},
        {StoreLocal("4", "0") + "push.d 1\npop.v.d local.x\npush.s \"t\"\npop.v.s local.d\npush.d 0\npop.v.d local.i\n"
             "push.v local.x\npush.v local.i\nconv.v.i\npush.v local.a[]\nmul.v.v\npop.v.v local.d\npush.v local.d\nret.v",
         "real 4"},
        // i is a string: conv's general rule.
        {StoreLocal("4", "0") + "push.s \"0\"\npop.v.s local.i\npush.v local.x\npush.v local.i\nconv.v.i\n"
             "pop.v.v local.a[]\npush.i 0\npush.v local.a[]\nret.v",
         "real 4"},
        // b shares a's array: a (the owner) writes in place and b sees it;
        // b's write copies the array and a keeps its element.
        {StoreLocal("4", "0") + "push.v local.a\npop.v.v local.b\n" + StoreLocal("7", "1") +
             "push.i 1\npush.v local.b[]\nret.v",
         "real 7"},
        {StoreLocal("4", "0") +
             "push.v local.a\npop.v.v local.b\npush.d 9\npop.v.d local.x\npush.v local.x\npush.v local.i\nconv.v.i\n"
             "pop.v.v local.b[]\npush.i 0\npush.v local.a[]\npush.i 0\npush.v local.b[]\nadd.v.v\nret.v",
         "real 13"},
        // b's copy (made at its first write, an append) grows by appends
        // of its own; a keeps its two elements.
        {grownCopy + "push.i 4\npush.v local.b[]\npush.i 1\npush.v local.a[]\nadd.v.v\npush.i 2\npush.v local.a[]\nadd.v.v\n"
             "ret.v",
         "error Push :: Execution Error - Variable Index [0,2] out of range [1,2] - -7.a("},
        {grownCopy + "push.i 4\npush.v local.b[]\npush.i 3\npush.v local.b[]\nadd.v.v\npush.i 1\npush.v local.a[]\nadd.v.v\n"
             "ret.v",
         "real 12"},
    };
    for (const Case& c : cases) {
        ExpectBothLoops(c.code, c.expect);
        // The generator's form: the array's instance pushed before the index.
        std::string generated = std::regex_replace(
            c.code, std::regex("push.v local.i\nconv.v.i\n(push|pop).v.v local.(\\w+)\\[\\]"),
            "push.e -7\npush.v local.i\nconv.v.i\n$1.v.v [].$2[]");
        EXPECT_NE(generated, c.code);
        ExpectBothLoops(generated, c.expect);
    }
}

TEST_F(VMFast, StringStoresKeepCopySemantics)
{
    // s = "ab"; t = s; s = s + "c"; return t + "|" + s
    EXPECT_EQ(Run(R"(
        push.s "ab"
        pop.v.s local.s
        push.v local.s
        pop.v.v local.t
        push.v local.s
        push.s "c"
        add.s.v
        pop.v.v local.s
        push.v local.t
        push.s "|"
        add.s.v
        push.v local.s
        add.v.v
        ret.v
    )"),
              "string ab|abc");
    // A string stored over a number, and a number over a string.
    EXPECT_EQ(Run("push.d 1\npop.v.d local.a\npush.s \"x\"\nconv.s.v\npop.v.v local.a\npush.v local.a\nret.v"),
              "string x");
    EXPECT_EQ(Run("push.s \"x\"\npop.v.s local.a\npush.d 1\nconv.d.v\npop.v.v local.a\npush.v local.a\nret.v"),
              "real 1");
}

TEST_F(VMFast, ArrayElementsInPlaceAndCopyOnWrite)
{
    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        // Filled in index order (the row grows), then summed.
        {VMProgram_ArrayFillSum("100"),
         "real 4950"},
        // b shares a's array: b's write copies, a keeps 1.
        {"push.d 1\nconv.d.v\npush.i 0\npop.v.v local.a[]\npush.v local.a\npop.v.v local.b\n"
         "push.d 2\nconv.d.v\npush.i 0\npop.v.v local.b[]\npush.i 0\npush.v local.a[]\nret.v",
         "real 1"},
        // a is the owner: its write is seen through b.
        {"push.d 1\nconv.d.v\npush.i 0\npop.v.v local.a[]\npush.v local.a\npop.v.v local.b\n"
         "push.d 5\nconv.d.v\npush.i 0\npop.v.v local.a[]\npush.i 0\npush.v local.b[]\nret.v",
         "real 5"},
        // A string element replaced by a number, and read back.
        {"push.s \"x\"\nconv.s.v\npush.i 0\npop.v.v local.a[]\npush.d 3\nconv.d.v\npush.i 0\npop.v.v local.a[]\n"
         "push.i 0\npush.v local.a[]\nret.v",
         "real 3"},
        // Outside the row: the general read's error.
        {"push.d 1\nconv.d.v\npush.i 0\npop.v.v local.a[]\npush.i 1\npush.v local.a[]\nret.v",
         "error Push :: Execution Error - Variable Index [0,1] out of range [1,1] - -7.a(100002,1)"},
        // A second row (index 32000) takes the general path and grows the table.
        {"push.d 7\nconv.d.v\npush.i 32000\npop.v.v local.a[]\npush.i 32000\npush.v local.a[]\nret.v", "real 7"},
    };
    for (const Case& c : cases) {
        std::string got = Run(c.code.c_str());
        if (std::string(c.expect).rfind("error Push", 0) == 0) {
            EXPECT_EQ(got.rfind("error Push :: Execution Error - Variable Index [0,1] out of range [1,1]", 0), 0u) << got;
        } else {
            EXPECT_EQ(got, c.expect) << c.code;
        }
    }
}

TEST_F(VMFast, BuiltInVariablesOfSelf)
{
    EXPECT_EQ(Run("push.d 4\nconv.d.v\npop.v.v self.tv\npush.v self.tv\npush.d 1\nadd.d.v\npop.v.v self.tv\n"
                  "push.v self.tv\nret.v"),
              "real 5");
    EXPECT_EQ(s_TestVar, 5.0);
    // "tv += 1", "tv *= 3" as one merged step, and into a read-only variable.
    EXPECT_EQ(Run("push.v self.tv\npush.d 1\nadd.d.v\npop.v.v self.tv\npush.v self.tv\npush.d 3\nmul.d.v\n"
                  "pop.v.v self.tv\npush.v self.tv\nret.v"),
              "real 18");
    EXPECT_EQ(Run("push.v self.tv\npush.d 1\nadd.d.v\npop.v.v self.tv_ro\npush.d 0\nconv.d.v\nret.v"),
              "error Pop :: Execution Error - Variable set failed tv_ro - read only variable?");
    EXPECT_EQ(s_TestVar, 18.0);
    EXPECT_EQ(Run("push.d 4\nconv.d.v\npop.v.v self.tv_ro\npush.d 0\nconv.d.v\nret.v"),
              "error Pop :: Execution Error - Variable set failed tv_ro - read only variable?");
    std::string expect = "error Push :: Execution Error - Variable Get -1.tv_fail(" +
                         std::to_string(Variable_FindBuiltIn("tv_fail")) + ", -2147483648)";
    EXPECT_EQ(Run("push.v self.tv_fail\nret.v"), expect);
}

// A user variable of self holding a number is read and written in the loop;
// everything else (no such variable yet, a string, a variable declared
// global, no instance) takes the general path. Each case runs on a fresh
// instance in both loops and must give the same.
TEST_F(VMFast, UserVariablesOfSelf)
{
    Variable_DeclareGlobal(Code_Variable_Add("fwl_shared"));
    struct Case {
        const char* code;
        const char* expect;
    } cases[] = {
        // Made by the first write (general), then read and written in place.
        {"push.d 3\nconv.d.v\npop.v.v selfglobal.hs\npush.v selfglobal.hs\npush.v selfglobal.hs\nadd.v.v\n"
         "pop.v.v selfglobal.hs\npush.v self.hs\nret.v",
         "real 6"},
        // Never set: real 0, as the general read gives.
        {"push.v selfglobal.unset\nret.v", "real 0"},
        // A whole number (held as an int32).
        {"push.i 5\nconv.i.v\npop.v.v selfglobal.n\npush.v selfglobal.n\nret.v", "real 5"},
        // A string over a number, and a number over a string.
        {"push.d 1\nconv.d.v\npop.v.v selfglobal.s\npush.s \"ab\"\nconv.s.v\npop.v.v selfglobal.s\n"
         "push.v selfglobal.s\nret.v",
         "string ab"},
        {"push.s \"ab\"\nconv.s.v\npop.v.v selfglobal.s\npush.d 2\nconv.d.v\npop.v.v selfglobal.s\n"
         "push.v selfglobal.s\nret.v",
         "real 2"},
        // Declared global: self-or-global names the global, self the
        // instance's own (7 - 4).
        {"push.d 7\nconv.d.v\npop.v.v self.fwl_shared\npush.d 4\nconv.d.v\npop.v.v selfglobal.fwl_shared\n"
         "push.d 9\nconv.d.v\npop.v.v self.fwl_shared\npush.v self.fwl_shared\npush.v selfglobal.fwl_shared\n"
         "sub.v.v\nret.v",
         "real 5"},
        // "hs = tv + 1": the words of a built-in's merged store, but into a
        // user variable (made by the general write).
        {"push.e 4\nconv.i.v\npop.v.v selfglobal.tv\npush.v selfglobal.tv\npush.e 1\nadd.i.v\n"
         "pop.v.v selfglobal.hs\npush.v selfglobal.hs\npush.v selfglobal.tv\nadd.v.v\nret.v",
         "real 9"},
    };
    for (const Case& c : cases) {
        for (TestInstance* t : g_TestRoom) delete t;
        g_TestRoom.clear();
        ExpectBothLoops(c.code, c.expect, AsInstance(AddInstance(100001, 1)));
    }
    // Without an instance the read fails as the general read does.
    ExpectBothLoops("push.v selfglobal.hs\nret.v", "error Push :: Execution Error - Variable Get");
}

// and, or and xor of two comparison results, and of two integers (general).
TEST_F(VMFast, LogicOfBooleansGivesWhatTheOperationGives)
{
    const std::string yes = "push.d 1\npush.d 2\nslt.d.d\n", no = "push.d 2\npush.d 1\nslt.d.d\n";
    struct Case {
        std::string left, right;
        const char* op;
        const char* expect;
    } cases[] = {
        {yes, yes, "and", "real 1"}, {yes, no, "and", "real 0"}, {no, yes, "and", "real 0"}, {no, no, "and", "real 0"},
        {yes, yes, "or", "real 1"},  {yes, no, "or", "real 1"},  {no, yes, "or", "real 1"},  {no, no, "or", "real 0"},
        {yes, yes, "xor", "real 0"}, {yes, no, "xor", "real 1"}, {no, yes, "xor", "real 1"}, {no, no, "xor", "real 0"},
    };
    for (const Case& c : cases)
        ExpectBothLoops(c.left + c.right + c.op + ".b.b\nconv.b.v\nret.v", c.expect);
    ExpectBothLoops("push.i 6\npush.i 3\nor.i.i\nconv.i.v\nret.v", "real 7");
    ExpectBothLoops("push.i 6\npush.i 3\nand.i.i\nconv.i.v\nret.v", "real 2");
}

// argument0 and argument1 registered with the script engine's argument
// getters are read straight from the slots (alone and as the first operand
// of a step with a constant); every case must give what the getter gives,
// which the loop with the debugger hooks still calls.
TEST_F(VMFast, ArgumentVariablesReadFromTheirSlots)
{
    RegisterArgumentVariables();
    EXPECT_EQ(g_BuiltinVariables[Variable_FindBuiltIn("argument0")].argumentSlot, 0);
    EXPECT_EQ(g_BuiltinVariables[Variable_FindBuiltIn("tv")].argumentSlot, -1);
    AddScript("fib", VMProgram_FibScript().c_str());
    // arg0 + 1, arg0 < 2 and arg0 alone, for a value of any kind
    AddScript("plus1", "push.v self.argument0\npush.d 1\nadd.d.v\nret.v");
    AddScript("below2", "push.v self.argument0\npush.d 2\nslt.d.v\nbt yes\npush.d 0\nconv.d.v\nret.v\n"
                        "yes:\npush.d 1\nconv.d.v\nret.v");
    AddScript("same", "push.v self.argument0\nret.v");
    AddScript("second", "push.v self.argument1\nret.v");
    // a string and a number left on the stack beneath the returned argument
    AddScript("leftover", "push.s \"x\"\npush.d 2\npush.v self.argument0\nret.v");
    // writes its argument0 through the setter, reads it back, calls on
    AddScript("rewrite", "push.d 5\nconv.d.v\npop.v.v self.argument0\npush.v self.argument0\npush.d 1\nadd.d.v\n"
                         "call plus1 1\nret.v");
    // rewrite(1) + its own argument0 after the call
    AddScript("outer", "push.d 1\nconv.d.v\ncall rewrite 1\npush.v self.argument0\nadd.v.v\nret.v");

    struct Case {
        std::string code;
        const char* expect;
    };
    const Case cases[] = {
        {"push.d 15\nconv.d.v\ncall fib 1\nret.v", "real 610"},
        {"push.d 1.5\nconv.d.v\ncall plus1 1\nret.v", "real 2.5"},
        {"push.d 1.5\nconv.d.v\ncall below2 1\nret.v", "real 1"},
        {"push.d 2\nconv.d.v\ncall below2 1\nret.v", "real 0"},
        {"push.d 7\nconv.d.v\ncall mk_i32 1\ncall plus1 1\nret.v", "real 8"},
        {"push.d 7\nconv.d.v\ncall mk_i32 1\ncall same 1\nret.v", "int32 7"},
        {"push.d 7\nconv.d.v\ncall mk_i64 1\ncall below2 1\nret.v", "real 0"},
        {"push.s \"ab\"\nconv.s.v\ncall same 1\nret.v", "string ab"},
        {"push.s \"ab\"\nconv.s.v\ncall plus1 1\nret.v", "error DoAdd :: Execution Error"},
        {"push.s \"ab\"\nconv.s.v\ncall below2 1\nret.v", "error DoSet :: Invalid comparison type"},
        {"call mk_undef 0\ncall same 1\nret.v", "undefined"},
        {"call mk_arr 0\ncall same 1\nret.v", "array"},
        {"push.d 6\nconv.d.v\ncall leftover 1\nret.v", "real 6"},
        {"push.s \"ab\"\nconv.s.v\ncall leftover 1\nret.v", "string ab"},
        // The code that started the run returns its argument0 (released
        // by the harness before each run).
        {"push.v self.argument0\nret.v", "undefined"},
        // Slots a call did not fill read real 0.
        {"push.d 3\nconv.d.v\ncall second 1\nret.v", "real 0"},
        {"push.d 4\nconv.d.v\npush.d 3\nconv.d.v\ncall second 2\nret.v", "real 4"},
        // A setter's write is read back; the caller's slot is its own again.
        {"push.d 1\nconv.d.v\ncall rewrite 1\nret.v", "real 7"},
        {"push.d 9\nconv.d.v\ncall outer 1\nret.v", "real 16"},
    };
    for (const Case& c : cases) ExpectBothLoops(c.code, c.expect);
}

// ---- debugger hooks --------------------------------------------------------------------

// Every word with top byte 0xFF goes to the break handler, which chooses by
// the low half: 0xFFFF checks the array index on top (whatever the rest of
// the word holds), any other value but 0 does nothing; the word's operand,
// when its first type has one, is stepped over. The same in the plain loop
// (alone and between the decoded steps of a loop) and in the loop with the
// debugger hooks.
TEST_F(VMFast, WordsWithTopByteFFGoToTheBreakHandler)
{
    const std::string check = "push.v local.i\npush.d 400\nmul.d.v\nconv.v.i\nword 0xFF0FFFFF\npopz.i\n";
    const struct {
        std::string code;
        const char* expect;
    } cases[] = {
        {"push.i 31999\nword 0xFF0FFFFF\nconv.i.s\nret.s", "string 31999"},
        {"push.i 32000\nword 0xFF0FFFFF\nconv.i.s\nret.s", "error Array index must be < 32000"},
        {"push.i -1\nword 0xFF2FFFFF\nconv.i.s\nret.s", "error Array index must be +'ve"},
        {"push.i 40000\nword 0xFFFFFFFF\nconv.i.s\nret.s", "error Array index must be < 32000"},
        // first type 0: an 8-byte operand follows the word
        {"push.i 40000\nword 0xFF00FFFF\nword 1\nword 2\nconv.i.s\nret.s", "error Array index must be < 32000"},
        {"push.i 7\nword 0xFF0F0001\nword 0xFF0F8000\nword 0xFF0FFFFE\nconv.i.s\nret.s", "string 7"},
        {"push.i 7\nword 0xFF001234\nword 0x08000000\nword 0x08000000\nconv.i.s\nret.s", "string 7"},
        // inside a counted loop: the check stops it where i * 400 reaches 32000
        {VMProgram_Count("top", "end", "100", check) + "end:\npush.v local.i\nret.v\n",
         "error Array index must be < 32000"},
        {Loop("push.d 0\npop.v.d local.s", "word 0xFF0F0001\nadd.v.v"), "real 4950"},
    };
    for (const auto& c : cases) ExpectBothLoops(c.code, c.expect);
}

TEST_F(VMFast, BreakpointTableAddsOnceAndHoldsAtMost255)
{
    VM_ClearBreakpoints();
    std::vector<uint32_t> words(300, 0x12345678u);
    uint8_t* base = reinterpret_cast<uint8_t*>(words.data());
    VM_AddBreakpoint(base);
    VM_AddBreakpoint(base);
    int used = 0;
    for (const SBreakpoint& b : g_Breakpoints) used += b.address != nullptr;
    EXPECT_EQ(used, 1);
    for (int i = 1; i < 300; i++) VM_AddBreakpoint(base + 4 * i);
    used = 0;
    for (const SBreakpoint& b : g_Breakpoints) used += b.address != nullptr;
    EXPECT_EQ(used, 255);
    EXPECT_EQ(g_Breakpoints[VM_BREAKPOINT_ENTRIES - 1].address, nullptr);

    // Removing an address never added changes nothing; arming writes break
    // words, disarming gives the saved words back.
    uint32_t unrelated = 0;
    VM_RemoveBreakpoint(reinterpret_cast<uint8_t*>(&unrelated));
    used = 0;
    for (const SBreakpoint& b : g_Breakpoints) used += b.address != nullptr;
    EXPECT_EQ(used, 255);
    VM_ArmBreakpoints();
    EXPECT_EQ(words[0], VM_WORD_BREAKPOINT);
    EXPECT_EQ(words[254], VM_WORD_BREAKPOINT);
    EXPECT_EQ(words[255], 0x12345678u);
    VM_DisarmBreakpoints();
    EXPECT_EQ(words[0], 0x12345678u);
    VM_RemoveBreakpoint(base);
    EXPECT_EQ(g_Breakpoints[0].address, nullptr);
    VM_ClearBreakpoints();
}

TEST_F(VMFast, BreakpointOnAnInstructionWithAnOperandRunsItAndStaysArmed)
{
    std::string error;
    VMBuffer* code = Assembler_Assemble("push.d 2\npush.d 40\nadd.d.d\nconv.d.v\nret.v", &error);
    ASSERT_NE(code, nullptr) << error;
    VM_ClearBreakpoints();
    uint8_t* second = code->m_pBuffer + 12; // push.d 40
    uint32_t original = VM_ReadWord(second);
    VM_AddBreakpoint(second);
    VM_ArmBreakpoints();
    for (int pass = 0; pass < 2; pass++) {
        SValue result = SValue_Real(0);
        VM_ExecCode("bp", nullptr, nullptr, code, &result, nullptr, nullptr);
        EXPECT_EQ(ValueText(&result), "real 42");
        SValue_Free(&result);
        EXPECT_EQ(VM_ReadWord(second), VM_WORD_BREAKPOINT);
    }
    VM_DisarmBreakpoints();
    EXPECT_EQ(VM_ReadWord(second), original);
    VM_ClearBreakpoints();
    delete code;
}

TEST_F(VMFast, HooksRunOnlyWithADebuggerLink)
{
    std::string text = Loop("push.d 0\npop.v.d local.s", "add.v.v");
    g_VMInstructionCounter = 0;
    g_StepState.mode = 0;
    EXPECT_EQ(Run(text.c_str()), "real 4950");
    EXPECT_EQ(g_VMInstructionCounter, 0);
    EXPECT_EQ(g_StepState.mode, 0); // no forced break without a link

    // With a link every instruction is counted and the same result comes out.
    g_VMDebugActive = true;
    g_StepState.mode = -1;
    g_VMDebugLastPoll = INT64_MAX / 2; // no poll falls due
    EXPECT_EQ(Run(text.c_str()), "real 4950");
    EXPECT_GT(g_VMInstructionCounter, 1000);

    // A link that appears during a run (from a call) takes the rest of the
    // run into the hooks; one that goes away hands it back.
    g_VMDebugActive = false;
    g_VMInstructionCounter = 0;
    std::string switching = "call link_on 0\npopz.v\n" + Loop("push.d 0\npop.v.d local.s", "add.v.v");
    EXPECT_EQ(Run(switching.c_str()), "real 4950");
    EXPECT_GT(g_VMInstructionCounter, 1000);
    g_VMInstructionCounter = 0;
    switching = "call link_off 0\npopz.v\n" + Loop("push.d 0\npop.v.d local.s", "add.v.v");
    EXPECT_EQ(Run(switching.c_str()), "real 4950");
    EXPECT_LT(g_VMInstructionCounter, 5);
    g_VMDebugActive = true;

    // A forced break requested by the link runs the covered instruction.
    g_VMForcedBreak = true;
    EXPECT_EQ(Run("push.d 5\nconv.d.v\nret.v"), "real 5");
    EXPECT_FALSE(g_VMForcedBreak);
    g_VMDebugActive = false;
}

// The break handler and the periodic poll reach the debugger only through
// the hook, and only while a debugger is served.
TEST_F(VMFast, BreaksAndPollsReachTheDebuggerThroughItsHook)
{
    struct BreakCase {
        bool active;
        bool connected;
        int asked; // times the hook was asked whether a debugger is connected
        int waits;
    };
    const BreakCase breaks[] = {
        {false, true, 0, 0}, // no debugger served: the hook is never asked
        {true, false, 1, 0}, // served, none connected: the game runs on
        {true, true, 1, 1},  // connected: the game waits at the break
    };
    g_StepState.mode = -1;
    g_VMDebugLastPoll = INT64_MAX / 2;
    {
        ArmedBreakProgram program;
        ASSERT_NE(program.code, nullptr);
        for (const BreakCase& c : breaks) {
            s_Debugger = FakeDebugger{};
            s_Debugger.connected = c.connected;
            g_VMDebugActive = c.active;
            EXPECT_EQ(program.Run(), 42.0) << c.active << c.connected;
            EXPECT_EQ(s_Debugger.askedConnected, c.asked) << c.active << c.connected;
            EXPECT_EQ(s_Debugger.waits, c.waits) << c.active << c.connected;
            EXPECT_TRUE(program.BreakArmed());
        }
    }

    // Long-running code looks at the poll clock once its instruction count
    // is used up, and polls when the last poll is half a second old. A last
    // poll that is not yet due stays so however long the machine takes to
    // run the loop: its time lies ahead of the clock by the hang limit.
    struct PollCase {
        bool active;
        int64_t sinceLastPoll; // microseconds
        int ticks;
    };
    const PollCase polls[] = {
        {true, 1000000, 1}, {true, -(int64_t)fwtest::kHangMs * 1000, 0}, {false, 1000000, 0}};
    const std::string text = Loop("push.d 0\npop.v.d local.s", "add.v.v");
    for (const PollCase& c : polls) {
        s_Debugger = FakeDebugger{};
        g_VMDebugActive = c.active;
        g_VMInstructionCounter = 20000;
        g_VMDebugLastPoll = Timing_GetMicroseconds() - c.sinceLastPoll;
        EXPECT_EQ(Run(text.c_str()), "real 4950");
        EXPECT_EQ(s_Debugger.ticks, c.ticks) << c.active << " " << c.sinceLastPoll;
    }
    g_VMDebugActive = false;
}

TEST_F(VMFast, ProfilerBlocksAroundCallsWhileRecording)
{
    AddScript("twice", "push.d 0\nconv.d.v\ncall arg 1\npush.d 2\nmul.d.v\nret.v");
    const std::string argId = std::to_string(Code_Function_Find("arg"));
    StartRecording();
    EXPECT_EQ(Run("push.d 3\nconv.d.v\ncall twice 1\nret.v"), "real 6");
    // The script's block holds the built-in's. The script has no code index:
    // it takes the first id past the (empty) code chunk's, 0.
    EXPECT_EQ(SampleTree(), "[1:0 x1[0:" + argId + " x1]]");
    EXPECT_EQ(g_Profiler.m_BlockCount, 0);
    // Not recording: no block at all.
    g_Profiler.SetEnabled(false);
    EXPECT_EQ(Run("push.d 3\nconv.d.v\ncall twice 1\nret.v"), "real 6");
    EXPECT_EQ(SampleTree(), "[1:0 x1[0:" + argId + " x1]]");
    EXPECT_EQ(g_Profiler.m_BlockCount, 0);
    g_Profiler.Free();
}

} // namespace
