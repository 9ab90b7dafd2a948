// The tree executor: programs compiled from source text run on the syntax
// tree (-oldexec) and on the interpreter. Most programs must give the same
// value both ways; where the tree executor is meant to differ (conditions of
// loops in single precision, globalvar when it runs, a code's value being
// the last statement's) each way has its own expected value. Then the
// executor's own messages, and code that recurses without end.
#include "VMTestSupport.h"

#include "Assembler.h"
#include "base/MemoryManager.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_ExecTree.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ScriptHost.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The test room seen through the executor's world table.
void CollectTestRoom(int32_t target, std::vector<CInstance*>* out)
{
    for (TestInstance* t : g_TestRoom)
        if ((target == -3 || t->objectIndex == target) && !t->deleted && !t->deactivated) out->push_back(AsInstance(t));
}

bool SetOnTestTarget(int32_t target, int32_t slot, int32_t index, const SValue* value)
{
    bool any = false;
    for (TestInstance* t : g_TestRoom)
        if (!t->deleted && (target == -3 || t->id == target || t->objectIndex == target))
            any = Variable_SetOnInstance(AsInstance(t), slot, index, value) || any;
    return any;
}

bool GetFromTestTarget(int32_t target, int32_t slot, int32_t index, SValue* out)
{
    for (TestInstance* t : g_TestRoom)
        if (!t->deleted && (target == -3 || t->id == target || t->objectIndex == target))
            return Variable_GetOnInstance(AsInstance(t), slot, index, out);
    return false;
}

class TreeExecTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Code_Constant_InitBuiltIn(false);
        // The tree executor's view of the test room.
        g_ScriptHost.collectWith = CollectTestRoom;
        g_ScriptHost.getFromTarget = GetFromTestTarget;
        g_ScriptHost.setOnTarget = SetOnTestTarget;
        self = AsInstance(AddInstance(100001, 0));
    }
    void TearDown() override
    {
        g_UseByteCode = true;
        g_VariableUnsetIsError = false;
        Code_Exec_FreeLocals();
        VMTest::TearDown();
    }

    // Compiles the text as a program for the chosen executor and runs it for
    // self; returns the result's text, "compile error ..." or "error " and
    // the message (the tail of the recorded text after "position N: ").
    std::string CompileRun(const std::string& text, bool tree)
    {
        g_UseByteCode = !tree;
        Variable_InitGlobals();
        AsTest(self)->vars.Clear();
        CCode code(text.c_str(), false);
        if (!code.Compile("test code")) {
            std::string message = std::string("compile error ") + (g_CodeErrorText ? g_CodeErrorText : "");
            ResetErrors();
            return message;
        }
        EXPECT_EQ(code.m_pByteCode == nullptr, tree) << text;
        SValue result = SValue_Real(0);
        result.kind = VALUE_UNDEFINED;
        g_RuntimeErrorRaised = false;
        bool ok = Code_Exec_Run(self, self, &code, &result);
        std::string out = ValueText(&result);
        if (g_RuntimeErrorRaised) out = std::string("error ") + g_RuntimeErrorText;
        if (!ok) out = "error " + MessageOf(g_CodeErrorText);
        SValue_Free(&result);
        ResetErrors();
        return out;
    }

    static std::string MessageOf(const char* text)
    {
        std::string s = text ? text : "";
        size_t at = s.find("position ");
        size_t colon = at == std::string::npos ? std::string::npos : s.find(": ", at);
        return colon == std::string::npos ? s : s.substr(colon + 2);
    }

    CInstance* self = nullptr;
};

struct Both {
    const char* text;
    const char* expected;
};

// Programs both executors run alike.
TEST_F(TreeExecTest, BothExecutorsGiveTheSameValues)
{
    AddInstance(100002, 1);
    AddInstance(100003, 1);
    static const Both cases[] = {
        {"return 1 + 2 * 3;", "real 7"},
        {"a = 2; if (a > 1) return 10; else return 20;", "real 10"},
        {"i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", "real 45"},
        {"i = 0; do { i += 3; } until (i > 10); return i;", "real 12"},
        {"s = 0; for (i = 0; i < 5; i += 1) s += i * i; return s;", "real 30"},
        {"n = 0; repeat (7) n += 2; return n;", "real 14"},
        {"k = 0; repeat (10) { k += 1; if (k == 6) break; } return k;", "real 6"},
        {"s = 0; for (i = 0; i < 10; i += 1) { if (i mod 2 == 0) continue; s += i; } return s;", "real 25"},
        {"i = 0; do { i += 1; if (i < 3) continue; break; } until (false); return i;", "real 3"},
        {"x = 1; exit; x = 2;", "undefined"},
        {"s = \"ab\"; s += \"cd\"; return s + \"!\";", "string abcd!"},
        {"a = 7; b = 2; return a div b + a mod 4 + (a << 2) + (a >> 1) + (a | 8) + (a & 3) + (a ^ 1);", "real 61"},
        {"a = 3; b = 5; return (a < b) and not (a == b) or (a xor b);", "real 1"},
        {"a = 2; return -a * 3 + ~a;", "real -9"},
        {"r = \"\"; switch (1) { case 1: r += \"a\"; case 2: r += \"b\"; break; case 3: r += \"c\"; } return r;",
         "string ab"},
        {"r = \"\"; switch (9) { case 1: r += \"a\"; break; default: r += \"d\"; case 2: r += \"b\"; } return r;",
         "string db"},
        {"r = 0; k = \"x\"; switch (k) { case \"y\": r = 1; break; case \"x\": r = 2; break; } return r;", "real 2"},
        // break leaves the switch only; continue goes on with the loop.
        {"s = 0; for (i = 0; i < 4; i += 1) { switch (i) { case 1: continue; default: s += 10; break; } s += 1; } "
         "return s;",
         "real 33"},
        {"a[0] = 1; a[1] = 2; a[4] = 5; return a[0] + a[1] + a[4] + a[2];", "real 8"},
        {"for (i = 0; i < 3; i += 1) for (j = 0; j < 2; j += 1) g[i, j] = i * 10 + j; return g[2, 1] + g[1, 0];",
         "real 31"},
        {"var t; t = 4; var u; u = t * 2; return u;", "real 8"},
        {"var a, i, s; i = 0; while (i < 4) { a[i] = i; i += 1; } s = 0; i = 0; while (i < 4) { s += a[i]; i += 1; } "
         "return s;",
         "real 6"},
        {"var x; x += 1; return x;", "real 1"},
        {"b[0] = \"p\"; c = b; c[0] = \"q\"; return b[0] + c[0];", "string pq"},
        {"global.score = 12; global.score += 3; return global.score;", "real 15"},
        {"globalvar lives; lives = 3; lives -= 1; return global.lives;", "real 2"},
        {"(100002).hp = 40; return (100002).hp;", "real 40"},
        {"with (1) hp = self_id(); return (100002).hp + (100003).hp;", "real 200005"},
        {"n = 0; with (1) other.n += 1; return n;", "real 2"},
        {"c = 0; with (all) { other.c += 1; if (other.c == 2) break; } return c;", "real 2"},
        {"c = 5; with (7) c = 0; return c;", "real 5"},
        {"c = 5; with (noone) c = 0; with (123456) c = 1; return c;", "real 5"},
        {"with (100002) { var w; w = 4; } return w;", "real 4"},
        // Both operands of a logical operator are evaluated: visit() runs
        // although the left operand already decides.
        {"n = 0; return (n > 0) and (visit() == 0);", "real 0"},
        {"n = 1; return (n > 0) or (visit() == 0);", "real 1"},
    };
    for (const Both& c : cases) {
        for (bool tree : {false, true}) {
            g_TestVisits.clear();
            EXPECT_EQ(CompileRun(c.text, tree), c.expected) << (tree ? "tree: " : "interpreter: ") << c.text;
            if (std::string(c.text).find("visit()") != std::string::npos) {
                EXPECT_EQ(g_TestVisits, std::vector<int32_t>{100001}) << c.text;
            }
        }
    }
}

struct Differs {
    const char* text;
    const char* interpreter;
    const char* tree;
};

TEST_F(TreeExecTest, WhereTheTreeExecutorDiffers)
{
    static const Differs cases[] = {
        // Loop conditions are single-precision reals: 0.4999999999 is 0.5.
        {"i = 0; while (0.4999999999) { i += 1; if (i >= 3) break; } return i;", "real 0", "real 3"},
        {"n = 0; for (i = 0.4999999999; i; i = 0) n += 1; return n;", "real 0", "real 1"},
        {"n = 0; do { n += 1; c = 0.4999999999; if (n >= 3) c = 1; } until (c); return n;", "real 3", "real 1"},
        // globalvar takes effect when it runs, not when it is compiled.
        {"if (false) { globalvar gq; } gq = 5; return global.gq;", "real 5", "real 0"},
        // One index reaches 32000 and more on the interpreter only.
        {"a[32000] = 1; return a[32000];", "real 1", "error Array index >= 32000"},
        // A code's value is that of its last statement that made one.
        {"x = 3;", "undefined", "real 3"},
    };
    for (const Differs& c : cases) {
        EXPECT_EQ(CompileRun(c.text, true), c.tree) << "tree: " << c.text;
        EXPECT_EQ(CompileRun(c.text, false), c.interpreter) << "interpreter: " << c.text;
    }
}

TEST_F(TreeExecTest, ConditionsCountsAndWithTargets)
{
    AddInstance(100002, 1);
    static const Both cases[] = {
        {"if (0.5) return 1; else return 2;", "real 2"},
        {"if (0.5000001) return 1; else return 2;", "real 1"},
        {"n = 0; repeat (2.5) n += 1; return n;", "real 2"},
        {"n = 0; repeat (3.5) n += 1; return n;", "real 4"},
        {"n = 0; repeat (-1) n += 1; return n;", "real 0"},
        {"n = 0; repeat (3) { n += 1; continue; n += 100; } return n;", "real 3"},
        // with over another instance: other is the code's self; self and
        // other come back afterwards.
        {"with (100002) { v = other_id(); } return (100002).v * 10 + self_id() - 100001;", "real 1000010"},
        {"with (self) { a = 1; } with (other) { b = 2; } return a + b;", "real 3"},
        // a and a[0] of a value that is not an array.
        {"a = 6; return a;", "real 6"},
        {"", "undefined"},
    };
    for (const Both& c : cases) EXPECT_EQ(CompileRun(c.text, true), c.expected) << c.text;
}

TEST_F(TreeExecTest, ErrorsStopTheRunWithTheirMessage)
{
    static const Both cases[] = {
        {"a = \"x\"; repeat (a) {}", "error Repeat count must be a number"},
        {"return a[32000];", "error Array index >= 32000"},
        {"return a[-1];", "error Negative array index"},
        {"i = \"x\"; return a[i];", "error Wrong type of array index"},
        {"return a[1, 32000];", "error Array index >= 32000"},
        {"s = \"x\"; return s.y;", "error Wrong type of variable index"},
        {"with (-7) {}", "error Cannot use local in with statement."},
        {"with (global) {}", "error Cannot use global in with statement."},
        {"s = \"x\"; with (s) {}", "error Object id expected"},
        {"case 1: x = 1;", "error Case statement only allowed inside switch statement."},
        {"k = 1; case k: x = 1;", "error Case statement only allowed inside switch statement."},
        {"default: x = 1;", "error Default statement only allowed inside switch statement."},
        {"; x = 1;", "error Statement expected."},
        {"s = \"a\"; if (s) x = 1;", "error Expression expected"},
        {"s = \"a\"; while (s) {}", "error bool expression expected"},
        {"s = \"a\"; do {} until (s);", "error bool expression expected"},
        {"s = \"a\"; for (i = 0; s; i += 1) {}", "error Expression expected"},
        {"a = 1; b = \"x\"; return a == b;", "error Cannot compare arguments."},
        {"a = 1; b = 0; return a / b;", "error Division by 0."},
        {"s = \"ab\"; return s * 3;", "error Wrong type of arguments to *."},
        {"s = \"ab\"; s -= 1;", "error Wrong type of arguments to -."},
        {"x = 1; x = 2; s = \"a\"; return -s;", "error Wrong type of arguments to unary operator."},
    };
    for (const Both& c : cases) EXPECT_EQ(CompileRun(c.text, true), c.expected) << c.text;
}

TEST_F(TreeExecTest, UnsetVariablesFollowTheOption)
{
    // Off: anything never set reads as 0.
    static const Both off[] = {
        {"return zz;", "real 0"},
        {"return global.zz;", "real 0"},
        {"var q; q += 1; return q;", "real 1"},
        {"return noone.x;", "real 0"},
    };
    for (const Both& c : off) EXPECT_EQ(CompileRun(c.text, true), c.expected) << c.text;
    // On: reading it is an error naming the variable.
    g_VariableUnsetIsError = true;
    static const Both on[] = {
        {"return zz;", "error Unknown variable zz"},
        {"return global.zz;", "error Unknown variable zz"},
        {"return zz[3];", "error Unknown variable zz or array index out of bounds"},
        {"var q; q += 1; return q;", "error Unknown variable q"},
        // With a local written already, a missing one is still unknown.
        {"var p, q; p = 1; q += 1; return q;", "error Unknown variable q"},
        {"zz = 2; zz += 1; return zz;", "real 3"},
    };
    for (const Both& c : on) EXPECT_EQ(CompileRun(c.text, true), c.expected) << c.text;
}

TEST_F(TreeExecTest, ScriptsRunOnTheirTrees)
{
    g_UseByteCode = false;
    AddTextScript("fib", "var n; n = arg(0); if (n < 2) return n; return fib(n - 1) + fib(n - 2);");
    AddTextScript("three", "x = 3;");
    AddTextScript("early", "if (arg(0)) exit; return 9;");
    AddTextScript("broken", "return arg(0) / 0;");
    AddTextScript("forever", "return forever();");
    static const Both cases[] = {
        {"return fib(15);", "real 610"},
        {"return three();", "real 3"},
        {"return early(0);", "real 9"},
        {"return early(1);", "undefined"},
        {"return script_execute(fib, 10);", "real 55"},
        {"return broken(1);", "error Division by 0."},
    };
    for (const Both& c : cases) EXPECT_EQ(CompileRun(c.text, true), c.expected) << c.text;
    {
        // Code that recurses without end is stopped at the floor of the
        // machine stack, not a crash: the "Stack overflow..." message names
        // the script (no error report), and every run stops as after a
        // fatal error.
        CCode code("return forever();", false);
        ASSERT_TRUE(code.Compile("caller"));
        SValue result = SValue_Real(0);
        ::testing::internal::CaptureStderr();
        Code_Exec_Run(self, self, &code, &result);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Stack overflow...: Script.forever\n");
        EXPECT_TRUE(g_VMHaltAll);
        EXPECT_EQ(g_VMErrorExitCode, VM_ERROR_EXIT_CODE);
        SValue_Free(&result);
        ResetErrors();
    }

    // A failing script names itself in the message.
    CCode code("return broken(1);", false);
    ASSERT_TRUE(code.Compile("caller"));
    SValue result = SValue_Real(0);
    EXPECT_FALSE(Code_Exec_Run(self, self, &code, &result));
    EXPECT_EQ(std::string(g_CodeErrorText).rfind("In script broken:\n", 0), 0u) << g_CodeErrorText;
    SValue_Free(&result);
    // The run after a refused one starts afresh.
    EXPECT_EQ(CompileRun("return fib(10);", true), "real 55");
}

TEST_F(TreeExecTest, RunsNeedInstancesAndCompiledCode)
{
    g_UseByteCode = false;
    CCode code("x = 1;", false);
    SValue result = SValue_Real(0);
    EXPECT_FALSE(Code_Exec_Run(self, self, &code, &result));
    EXPECT_EQ(MessageOf(g_CodeErrorText), "Internal Error: Executing non-compiled code->");
    ASSERT_TRUE(code.Compile("x"));
    EXPECT_FALSE(Code_Exec_Run(self, nullptr, &code, &result));
    EXPECT_EQ(MessageOf(g_CodeErrorText), "Internal Error: Executing code for nil instance.");
    // Through the reporting wrapper a failure leaves the text "ERROR".
    CCode failing("a = 1; b = 0; c = a / b;", false);
    ASSERT_TRUE(failing.Compile("failing"));
    EXPECT_FALSE(Code_Exec_RunOrError(self, self, &failing, &result));
    EXPECT_EQ(ValueText(&result), "string ERROR");
    SValue_Free(&result);
    // Byte code that came with the data file still runs on the interpreter.
    std::string error;
    CCode loaded((const char*)nullptr, false);
    loaded.SetByteCode(Assembler_Assemble("push.d 5\nconv.d.v\nret.v", &error), nullptr);
    ASSERT_TRUE(loaded.m_pByteCode) << error;
    EXPECT_TRUE(Code_Exec_Run(self, self, &loaded, &result));
    EXPECT_EQ(ValueText(&result), "real 5");
    SValue_Free(&result);
    // An expression code object gives the expression's value.
    CCode expression("self_id() + 1", true);
    ASSERT_TRUE(expression.Compile("expression"));
    EXPECT_TRUE(Code_Exec_Run(self, self, &expression, &result));
    EXPECT_EQ(ValueText(&result), "real 100002");
    SValue_Free(&result);
}

} // namespace
