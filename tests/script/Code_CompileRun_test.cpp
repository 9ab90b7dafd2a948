// Programs compiled from source text and run on the interpreter: every
// statement kind, arrays, locals, globals, other instances, scripts, and the
// compile errors a code object reports.
#include "VMTestSupport.h"

#include "base/MemoryManager.h"
#include "base/Stream.h"
#include "script/Code_Constant.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Code_Exec.h"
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
#include "script/VM_Verify.h"
#include "script/VariableList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class CompileRunTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Code_Constant_InitBuiltIn(false);
    }

    // Compiles the text as a program (or an expression) and runs it for the
    // given instance; returns the result's text, "compile error <message>"
    // or "error <message>" for a run-time error.
    std::string CompileRun(const std::string& text, CInstance* self = nullptr, bool expression = false)
    {
        CCode code(text.c_str(), expression);
        if (!code.Compile("test code")) {
            std::string message = std::string("compile error ") + (g_CodeErrorText ? g_CodeErrorText : "");
            ResetErrors();
            return message;
        }
        if (code.m_pByteCode) {
            // Whatever the generator writes must pass the load-time check.
            char why[256];
            EXPECT_TRUE(VM_VerifyCode(code.m_pByteCode->m_pBuffer, code.m_pByteCode->m_Length, why, sizeof(why)))
                << text << ": " << why;
        }
        SValue result = SValue_Real(0);
        result.kind = VALUE_UNDEFINED;
        g_RuntimeErrorRaised = false;
        Code_Exec_Run(self, self, &code, &result);
        std::string out = g_RuntimeErrorRaised ? std::string("error ") + g_RuntimeErrorText : ValueText(&result);
        SValue_Free(&result);
        ResetErrors();
        return out;
    }

    struct Case {
        const char* text;
        const char* expected;
    };
    void RunTable(const Case* cases, size_t count, CInstance* self)
    {
        for (size_t i = 0; i < count; i++) EXPECT_EQ(CompileRun(cases[i].text, self), cases[i].expected) << cases[i].text;
    }
};

TEST_F(CompileRunTest, EveryStatementKindGivesTheExpectedValue)
{
    TestInstance* self = AddInstance(100001, 0);
    static const Case cases[] = {
        {"return 1 + 2 * 3;", "real 7"},
        {"x = 5; return x;", "real 5"},
        {"a = 2; if (a > 1) return 10; else return 20;", "real 10"},
        {"a = 0; if (a > 1) return 10; else return 20;", "real 20"},
        {"i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", "real 45"},
        {"i = 0; do { i += 3; } until (i > 10); return i;", "real 12"},
        {"s = 0; for (i = 0; i < 5; i += 1) s += i * i; return s;", "real 30"},
        {"n = 0; repeat (7) n += 2; return n;", "real 14"},
        {"s = 0; for (i = 0; i < 100; i += 1) { if (i == 5) break; s += 1; } return s;", "real 5"},
        {"s = 0; for (i = 0; i < 10; i += 1) { if (i mod 2 == 0) continue; s += i; } return s;", "real 25"},
        {"i = 0; while (true) { i += 1; if (i >= 4) break; } return i;", "real 4"},
        {"i = 0; do { i += 1; if (i < 3) continue; break; } until (false); return i;", "real 3"},
        {"k = 0; repeat (10) { k += 1; if (k == 6) break; } return k;", "real 6"},
        // exit leaves the code without a value.
        {"x = 1; exit; x = 2;", "undefined"},
        {"s = \"ab\"; s += \"cd\"; return s + \"!\";", "string abcd!"},
        {"return 7 div 2 + 7 mod 4;", "real 6"},
        {"return (3 < 4) and not (2 == 3);", "real 1"},
    };
    RunTable(cases, std::size(cases), AsInstance(self));
}

TEST_F(CompileRunTest, SwitchFallsThroughUntilBreak)
{
    TestInstance* self = AddInstance(100001, 0);
    static const Case cases[] = {
        {"r = \"\"; switch (1) { case 1: r += \"a\"; case 2: r += \"b\"; break; case 3: r += \"c\"; } return r;",
         "string ab"},
        {"r = \"\"; switch (3) { case 1: r += \"a\"; case 2: r += \"b\"; break; case 3: r += \"c\"; } return r;",
         "string c"},
        {"r = \"\"; switch (9) { case 1: r += \"a\"; break; default: r += \"d\"; case 2: r += \"b\"; } return r;",
         "string db"},
        {"r = 0; switch (\"x\") { case \"y\": r = 1; break; case \"x\": r = 2; break; } return r;", "real 2"},
        {"r = 0; switch (5) { case 1: r = 1; break; } return r;", "real 0"},
        // A switch inside a loop: continue goes to the loop, break leaves the switch.
        {"s = 0; for (i = 0; i < 4; i += 1) { switch (i) { case 1: continue; default: s += 10; break; } s += 1; } "
         "return s;",
         "real 33"},
    };
    RunTable(cases, std::size(cases), AsInstance(self));
}

TEST_F(CompileRunTest, ArraysLocalsAndGlobals)
{
    TestInstance* self = AddInstance(100001, 0);
    static const Case cases[] = {
        {"a[0] = 1; a[1] = 2; a[4] = 5; return a[0] + a[1] + a[4] + a[2];", "real 8"},
        {"for (i = 0; i < 3; i += 1) for (j = 0; j < 2; j += 1) g[i, j] = i * 10 + j; return g[2, 1] + g[1, 0];",
         "real 31"},
        {"var t; t = 4; var u; u = t * 2; return u;", "real 8"},
        {"var arr; arr[2] = 7; return arr[2];", "real 7"},
        {"global.score = 12; global.score += 3; return global.score;", "real 15"},
        {"globalvar lives; lives = 3; lives -= 1; return global.lives;", "real 2"},
        {"b[0] = \"p\"; c = b; c[0] = \"q\"; return b[0] + c[0];", "string pq"},
    };
    RunTable(cases, std::size(cases), AsInstance(self));
}

TEST_F(CompileRunTest, OtherInstancesAndWithBlocks)
{
    TestInstance* self = AddInstance(100001, 0);
    AddInstance(100002, 1);
    AddInstance(100003, 1);
    AddInstance(100004, 2);
    static const Case cases[] = {
        // Writes through an instance id and reads back.
        {"(100002).hp = 40; return (100002).hp;", "real 40"},
        // with over an object visits each of its instances; self inside is that instance.
        {"with (1) hp = self_id(); return (100002).hp + (100003).hp;", "real 200005"},
        {"n = 0; with (1) other.n += 1; return n;", "real 2"},
        {"with (100004) { visit(); } return 0;", "real 0"},
        // with over all instances, a break leaves the with-block.
        {"c = 0; with (all) { other.c += 1; if (other.c == 2) break; } return c;", "real 2"},
        // A with-block over no instance runs nothing.
        {"c = 5; with (7) c = 0; return c;", "real 5"},
    };
    RunTable(cases, std::size(cases), AsInstance(self));
}

TEST_F(CompileRunTest, ScriptsTakeArgumentsReturnValuesAndRecurse)
{
    TestInstance* self = AddInstance(100001, 0);
    // The built-in argument variables belong to the runner; these scripts
    // read their arguments through the test built-in arg().
    AddTextScript("fib", "var n; n = arg(0); if (n < 2) return n; return fib(n - 1) + fib(n - 2);");
    AddTextScript("count_mark", "if (arg_count() == 0) return \"/0\"; return \"/n\";");
    AddTextScript("join3", "return arg(0) + \"-\" + arg(1) + \"-\" + arg(2) + count_mark();");
    AddTextScript("early", "if (arg(0)) exit; return 9;");
    static const Case cases[] = {
        {"return fib(15);", "real 610"},
        {"return join3(\"x\", \"y\", \"z\");", "string x-y-z/0"},
        {"return script_execute(fib, 10);", "real 55"},
        {"r = early(0); return r;", "real 9"},
        // A script left by exit gives the call's fresh result, real 0.
        {"r = early(1); return r;", "real 0"},
    };
    RunTable(cases, std::size(cases), AsInstance(self));
}

// The locals of the running call and of its caller, as the debugger and
// the error report see them: "name=value;" per local, running call first,
// then " | " and the caller's. Filled by the built-in show_locals().
std::string s_SeenLocals;

std::string LocalsText(const CVariableList& list)
{
    std::vector<std::string> items;
    list.ForEachNewestFirst([&](int32_t slot, const SVariableNode* n) {
        items.push_back(std::string(Code_Variable_Name(slot)) + "=" + ValueText(&n->value) + ";");
    });
    std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string& i : items) out += i;
    return out;
}

void ShowLocals(SValue*, CInstance*, CInstance*, int32_t, SValue*)
{
    CVariableList list;
    VM_CollectLocals(g_VMContext, nullptr, &list);
    s_SeenLocals = LocalsText(list);
    if (g_VMContext && g_VMContext->depth > 0) {
        VM_CollectLocals(g_VMContext, reinterpret_cast<const SVMCallFrame*>(g_VMContext->framePointer), &list);
        s_SeenLocals += " | " + LocalsText(list);
    }
}

// A local lives for the whole call of its script and each call has its own,
// whatever the script does with it: in the plain interpreter loop, in the
// loop with the debugger hooks and in the tree executor alike.
TEST_F(CompileRunTest, LocalsBelongToOneCallOfTheirScript)
{
    TestInstance* self = AddInstance(100001, 0);
    AddInstance(100002, 1);
    AddInstance(100003, 1);
    // More locals than a call's frame holds: the rest live in its list.
    std::string many = "var t", sum = "t = 0;";
    for (int i = 0; i < 30; i++) {
        many += ", v" + std::to_string(i);
        sum += " v" + std::to_string(i) + " = arg(0) + " + std::to_string(i) + ";";
    }
    sum += " if (arg(0) > 0) t = many$(arg(0) - 1);";
    for (int i = 0; i < 30; i++) sum += " t += v" + std::to_string(i) + ";";
    Code_Function_Register("show_locals", ShowLocals, 0, 0);
    const SVMDebugHook savedHook = g_VMDebugHook;
    g_VMDebugHook = {[] { return true; }, [] {}, [] {}, [](const char*) {}};
    struct Mode {
        const char* name;
        bool byteCode;
        bool hooks;
    };
    static const Mode modes[] = {{"plain", true, false}, {"hooks", true, true}, {"tree", false, false}};
    for (const Mode& m : modes) {
        g_UseByteCode = m.byteCode;
        const std::string suffix = std::string("_") + m.name;
        auto named = [&](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, suffix);
            return text;
        };
        auto add = [&](const char* name, const std::string& text) {
            AddTextScript(named(name).c_str(), named(text).c_str());
        };
        add("keep$", "var a; a = arg(0); if (a > 0) keep$(a - 1); return a;");
        add("unset$", "var a; return a;");
        add("text$", "var s; s = \"a\"; s += arg(0); s += s; return s;");
        add("elements$", "var a; a[0] = arg(0); a[1] = a[0] * 2; a[0] = \"x\"; return a[1];");
        add("array$", "var a; a[0] = arg(0); a[1] = 7; return a;");
        add("with$", "var n; n = 0; with (100002) n += 1; with (100003) { n += 10; x = n; } return n;");
        add("shadow$", "var x; x = 9; return x;");
        // Each level keeps an array and a text in its locals while deeper
        // calls grow the stack under them.
        add("deep$", "var a, s, w; a[0] = arg(0); w = arg(0) * \"z\"; if (arg(0) > 0) s = deep$(arg(0) - 1); "
                     "else s = 0; a[0] += 0; if (a[0] * \"z\" != w) return -1000000; return a[0] + s;");
        add("many$", many + "; " + sum + " return t;");
        add("show2$", "var r; r = arg(0); show_locals(); return r;");
        add("show$", "var p, q; p = arg(0); show_locals(); q = 2; return show2$(p + q);");
        static const Case cases[] = {
            {"return keep$(3);", "real 3"},
            {"return unset$();", "real 0"},
            {"return text$(\"b\");", "string abab"},
            {"return elements$(4);", "real 8"},
            {"b = array$(5); c = array$(6); b[1] += 1; return b[0] * 100 + b[1] * 10 + c[1];", "real 587"},
            {"n = 5; r = with$(); return r * 100 + (100003).x * 10 + n;", "real 1215"},
            {"x = 5; y = shadow$(); return x * 10 + y;", "real 59"},
            {"return deep$(300);", "real 45150"},
            {"return many$(2);", "real 1395"},
        };
        if (m.hooks) {
            g_VMDebugActive = true;
            g_StepState.mode = -1;
            g_VMDebugLastPoll = INT64_MAX / 2;
        }
        for (const Case& c : cases)
            EXPECT_EQ(CompileRun(named(c.text), AsInstance(self)), c.expected) << m.name << ": " << c.text;
        if (m.byteCode) {
            // Whatever the locals held is released when their call ends: a
            // second run of the same code leaves no more blocks than the first.
            CCode code(named("b = array$(5); t = text$(\"b\"); d = deep$(40); e = elements$(3); return many$(1);")
                           .c_str(),
                       false);
            ASSERT_TRUE(code.Compile("release check"));
            auto runOnce = [&] {
                SValue result = SValue_Real(0);
                Code_Exec_Run(AsInstance(self), AsInstance(self), &code, &result);
                SValue_Free(&result);
            };
            runOnce();
            int32_t blocks = g_MemLiveBlocks.load();
            runOnce();
            EXPECT_EQ(g_MemLiveBlocks.load(), blocks) << m.name;
        }
        if (m.byteCode) {
            // What the debugger and an error report see: the locals set so
            // far, the running call's and its caller's.
            s_SeenLocals.clear();
            EXPECT_EQ(CompileRun(named("return show$(1);"), AsInstance(self)), "real 3") << m.name;
            EXPECT_EQ(s_SeenLocals, "r=real 3; | p=real 1;q=real 2;") << m.name;
        }
        g_VMDebugActive = false;
    }
    // With the unset-variable option, a local read before this call set it
    // is the error a missing variable gives.
    g_UseByteCode = true;
    g_VariableUnsetIsError = true;
    AddTextScript("unset_on", "var a; if (arg(0)) a = 1; return a;");
    EXPECT_EQ(CompileRun("return unset_on(1) + unset_on(1);", AsInstance(self)), "real 2");
    std::string failed = CompileRun("return unset_on(0);", AsInstance(self));
    EXPECT_EQ(failed.rfind("error Push :: Execution Error - Variable Get -7.a(", 0), 0u) << failed;
    g_VariableUnsetIsError = false;
    g_VMDebugHook = savedHook;
}

// What the debugger shows of the arguments: "value;" per argument slot of
// the running call, then " | " and those its caller had, then "@" and the
// caller's self when it made the call. Filled by the built-in show_args().
std::string s_SeenArgs;
CInstance* s_SeenCallerSelf = nullptr;

void ShowArgs(SValue*, CInstance*, CInstance*, int32_t, SValue*)
{
    s_SeenArgs.clear();
    for (int32_t i = 0; i < g_ArgumentCount; i++) s_SeenArgs += ValueText(VM_ArgumentSlot(i)) + ";";
    const SVMContext* ctx = g_VMContext;
    if (!ctx || ctx->depth == 0) return;
    const SVMCallFrame* f = reinterpret_cast<const SVMCallFrame*>(ctx->framePointer);
    s_SeenArgs += " |";
    for (int32_t i = 0; i < f->argumentCount; i++) s_SeenArgs += " " + ValueText(VM_FrameArgument(f, i)) + ";";
    CInstance* other = nullptr;
    VM_FrameInstances(ctx, f, &s_SeenCallerSelf, &other);
}

// put_arg(n, value): writes argument slot n, as the argument setters do.
void PutArg(SValue*, CInstance*, CInstance*, int32_t, SValue* a) { SValue_Assign(VM_ArgumentSlot((int)a[0].val), &a[1]); }

// A script reads its arguments where its caller passed them, whatever the
// call does meanwhile: all sixteen slots, fewer passed than it reads, slots
// written past those passed, passed slots written, a stack that grows under
// texts passed down a deep recursion, an error inside a call inside a
// with-block; in the plain loop, the loop with the debugger hooks and the
// tree executor alike.
TEST_F(CompileRunTest, ArgumentsStayWhereTheCallerPassedThem)
{
    TestInstance* self = AddInstance(100001, 0);
    TestInstance* marked = AddInstance(100002, 1);
    Code_Function_Register("show_args", ShowArgs, 0, 0);
    Code_Function_Register("put_arg", PutArg, 2, 0);
    const SVMDebugHook savedHook = g_VMDebugHook;
    g_VMDebugHook = {[] { return true; }, [] {}, [] {}, [](const char*) {}};
    std::string sixteen;
    for (int i = 0; i < 16; i++) sixteen += (i ? ", " : "") + std::to_string(i + 1);
    struct Mode {
        const char* name;
        bool byteCode;
        bool hooks;
    };
    static const Mode modes[] = {{"plain", true, false}, {"hooks", true, true}, {"tree", false, false}};
    for (const Mode& m : modes) {
        g_UseByteCode = m.byteCode;
        const std::string suffix = std::string("_") + m.name;
        auto named = [&](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, suffix);
            return text;
        };
        auto add = [&](const char* name, const std::string& text) {
            AddTextScript(named(name).c_str(), named(text).c_str());
        };
        add("count$", "return arg_count();");
        add("last$", "return arg(arg_count() - 1);");
        add("read5$", "return arg(5);");
        // a slot past those passed, written and read back; the callee
        // finds it real 0, the caller its own again afterwards
        add("past$", "var r; put_arg(5, 7); r = read5$(1); return arg(5) * 10 + r + arg_count() * 1000;");
        add("own$", "put_arg(0, arg(0) + 1); return arg(0);");
        // each level passes texts down, then reads its own once the deeper
        // calls have grown (and moved) the stack
        add("deep$", "var r; if (arg(0) > 0) r = deep$(arg(0) - 1, arg(1) + \"x\", arg(2) + \"x\"); else r = 0; "
                     "if (arg(1) != arg(2)) return -1000000; return r + 1;");
        add("fails$", "var a; a = arg(1); return arg(0) / 0;");
        add("inwith$", "var n; n = 0; with (100002) n += arg(0) + self_id(); return n;");
        // (shown from inside a with-block of its own)
        add("show2$", "with (100001) show_args(); return 0;");
        add("show$", "var r; with (100002) r = show2$(\"in\", arg(0) + arg(1)); return r;");
        struct TextCase {
            std::string text;
            const char* expected;
        };
        const TextCase cases[] = {
            {"return count$(" + sixteen + ") * 100 + last$(" + sixteen + ");", "real 1616"},
            {"return read5$(1, 2);", "real 0"},
            {"return count$();", "real 0"},
            {"var r; put_arg(5, 3); r = past$(1, 2); r += arg(5) * 100000; put_arg(5, 0); return r;", "real 302070"},
            {"return own$(4) * 10 + own$(0);", "real 51"},
            {"return deep$(300, \"\", \"\");", "real 301"},
            {"return inwith$(10);", "real 100012"},
            {"var r; r = 0; with (100002) r = fails$(5, \"t\" + \"ext\"); return r;", "error DoDiv :: Divide by zero"},
            {"return fails$(1, 2) + fails$(1, 2);", "error DoDiv :: Divide by zero"},
        };
        if (m.hooks) {
            g_VMDebugActive = true;
            g_StepState.mode = -1;
            g_VMDebugLastPoll = INT64_MAX / 2;
        }
        for (const TextCase& c : cases) {
            std::string got = CompileRun(named(c.text), AsInstance(self));
            // (The tree executor reports a division by zero in its own form.)
            if (!m.byteCode && std::string(c.expected).rfind("error", 0) == 0) continue;
            EXPECT_EQ(got, c.expected) << m.name << ": " << c.text;
        }
        // Neither the texts a deep call passed nor those of a call an error
        // stopped stay behind.
        CCode code(named("var r; r = deep$(100, \"a\", \"a\"); with (100002) r += fails$(5, \"t\" + \"ext\"); return r;")
                       .c_str(),
                   false);
        ASSERT_TRUE(code.Compile("release check"));
        auto runOnce = [&] {
            SValue result = SValue_Real(0);
            Code_Exec_Run(AsInstance(self), AsInstance(self), &code, &result);
            SValue_Free(&result);
            ResetErrors();
        };
        runOnce();
        int32_t blocks = g_MemLiveBlocks.load();
        runOnce();
        EXPECT_EQ(g_MemLiveBlocks.load(), blocks) << m.name;
        if (m.byteCode) {
            // What the debugger sees: the running call's arguments and those
            // of its caller, who made the call from inside a with-block
            // (the running call is inside one of its own).
            s_SeenArgs.clear();
            s_SeenCallerSelf = nullptr;
            EXPECT_EQ(CompileRun(named("return show$(1, 2);"), AsInstance(self)), "real 0") << m.name;
            EXPECT_EQ(s_SeenArgs, "string in;real 3; | real 1; real 2;") << m.name;
            EXPECT_EQ(s_SeenCallerSelf, AsInstance(marked)) << m.name;
        }
        g_VMDebugActive = false;
    }
    g_UseByteCode = true;
    g_VMDebugHook = savedHook;
}

TEST_F(CompileRunTest, ExpressionsFoldToConstantsOrRunAsCode)
{
    TestInstance* self = AddInstance(100001, 0);
    CCode constant("3 + 4", true);
    ASSERT_TRUE(constant.Compile("c"));
    EXPECT_EQ(constant.m_Kind, CODE_CONSTANT);
    EXPECT_EQ(constant.m_pByteCode, nullptr);
    SValue result = SValue_Real(0);
    EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, &constant, &result));
    EXPECT_EQ(ValueText(&result), "real 7");
    SValue_Free(&result);

    EXPECT_EQ(CompileRun("x = 6;", AsInstance(self)), "undefined");
    EXPECT_EQ(CompileRun("x * 2 + 1", AsInstance(self), true), "real 13");
    EXPECT_EQ(CompileRun("\"a\" + \"b\"", AsInstance(self), true), "string ab");
}

// Appends to a text held by one variable grow it in place; every other
// holder (a variable, an array element, another instance's variable, the
// text on its way) keeps the text it had.
TEST_F(CompileRunTest, AppendsToStringsLeaveEveryOtherHolderItsText)
{
    TestInstance* self = AddInstance(100001, 0);
    static const Case cases[] = {
        {"var s; s = \"ab\"; var t; t = s; s += \"c\"; return t + \"|\" + s;", "string ab|abc"},
        {"var s; s = \"ab\"; s = s + s; s += s; return s;", "string abababab"},
        {"var s; s = \"x\"; repeat (4) { s += \"y\"; s = s + \"z\"; } return s;", "string xyzyzyzyz"},
        {"global.g = \"x\"; var keep; keep = global.g; repeat (3) global.g += \"yz\"; return keep + \"|\" + global.g;",
         "string x|xyzyzyz"},
        {"a[0] = \"p\"; var s; s = a[0]; s += \"q\"; a[1] = s; s += \"r\"; return a[0] + a[1] + s;",
         "string ppqpqr"},
        {"s = \"in\"; s += \"st\"; t = s; s += \"!\"; t += \"?\"; return t + s;", "string inst?inst!"},
        {"var s; s = \"a\"; var u; repeat (3) { u = s; s += \"b\"; } return u + \"|\" + s;", "string abb|abbb"},
        {"var c; c = \"ab\"; var d; d = c + c + c; d += c + c; return c + \"|\" + d;", "string ab|ababababab"},
        {"var t; t = \"x\"; u = t + \"y\" + \"z\"; w = u + u; return t + u + w;", "string xxyzxyzxyz"},
        {"var s; s = \"a\"; var n; n = 1; s += n;", "error unable to add a number to string"},
        // A text appended to itself: in place only when s is its one holder.
        {"var s; s = \"ab\"; s += s; s += s; s += \"c\"; s = s + s; return s;", "string ababababcababababc"},
        {"var s; s = \"ab\"; var t; t = s; s += s; t += \"!\"; return t + \"|\" + s;", "string ab!|abab"},
        {"var s; s = \"q\"; a[0] = s; s += s; s += s; return a[0] + \"|\" + s;", "string q|qqqq"},
        {"global.g = \"xy\"; var keep; keep = global.g; repeat (3) global.g = global.g + global.g; "
         "return keep + \"|\" + global.g;",
         "string xy|xyxyxyxyxyxyxyxy"},
        {"var s; s = \"\"; s += s; s += \"e\"; s += s; return s;", "string ee"},
        {"var s, u; s = \"k\"; repeat (3) { u = s; s += s; } return u + \"|\" + s;", "string kkkk|kkkkkkkk"},
        {"var s; s = \"m\"; var t; t = s + s; t += t; return s + \"|\" + t;", "string m|mmmm"},
    };
    for (const Case& c : cases) {
        std::string got = CompileRun(c.text, AsInstance(self));
        if (std::string(c.expected).rfind("error", 0) == 0) EXPECT_EQ(got.rfind("error", 0), 0u) << c.text << ": " << got;
        else EXPECT_EQ(got, c.expected) << c.text;
    }
}

// Reading and storing a string shares its text (no copy), and an append by
// its only holder writes into the room its block keeps.
TEST_F(CompileRunTest, StringReadsShareTheTextAndAppendsStayInTheirBlock)
{
    auto global = [](const char* name) -> SValue* {
        SVariableNode* node = g_GlobalVariables ? g_GlobalVariables->Find(Code_Variable_FindUser(name)) : nullptr;
        return node ? &node->value : nullptr;
    };
    ASSERT_EQ(CompileRun("global.s = \"abcdefghij\"; global.s += \"klmnop\"; global.t = global.s; return 0;"), "real 0");
    SValue* s = global("s");
    SValue* t = global("t");
    ASSERT_TRUE(s && t && SValue_IsString(s) && SValue_IsString(t));
    EXPECT_EQ(s->str, t->str);

    char* shared = t->str;
    ASSERT_EQ(CompileRun("global.s += \"q\"; return 0;"), "real 0");
    EXPECT_EQ(t->str, shared);
    EXPECT_STREQ(t->str, "abcdefghijklmnop");
    EXPECT_STREQ(s->str, "abcdefghijklmnopq");

    ASSERT_EQ(CompileRun("global.s += \"r\"; return 0;"), "real 0");
    char* grown = s->str;
    ASSERT_EQ(CompileRun("global.s += \"s\"; global.s = global.s + \"t\"; return 0;"), "real 0");
    EXPECT_EQ(s->str, grown);
    EXPECT_STREQ(s->str, "abcdefghijklmnopqrst");
    EXPECT_STREQ(t->str, "abcdefghijklmnop");

    // A text appended to itself by its only holder doubles in its own block
    // (which then keeps its length with it, as appends leave it); with a
    // second holder the doubling goes to a new block and the holder keeps
    // the text it had.
    ASSERT_EQ(CompileRun("global.u = \"0123\"; global.u += \"45\"; global.u += global.u; return 0;"), "real 0");
    SValue* u = global("u");
    ASSERT_TRUE(u && SValue_IsString(u));
    EXPECT_STREQ(u->str, "012345012345");
    EXPECT_TRUE(MemoryManager_TextState(u->str) & MEM_TEXT_LENGTH);
    EXPECT_EQ(MemoryManager_TextState(u->str) & MEM_TEXT_HOLDERS, 0u);
    char* before = u->str;
    ASSERT_EQ(CompileRun("global.w = global.u; global.u = global.u + global.u; return 0;"), "real 0");
    SValue* w = global("w");
    ASSERT_TRUE(w && SValue_IsString(w));
    EXPECT_EQ(w->str, before);
    EXPECT_STREQ(w->str, "012345012345");
    EXPECT_STREQ(u->str, "012345012345012345012345");
    EXPECT_EQ(MemoryManager_TextState(w->str) & MEM_TEXT_HOLDERS, 0u);

    // A "var" local (kept in the call's frame) is appended to, and doubled,
    // in its own block just the same.
    ASSERT_EQ(CompileRun("var s; s = \"ab\"; s += \"c\"; s += s; global.p = s; return 0;"), "real 0");
    SValue* p = global("p");
    ASSERT_TRUE(p && SValue_IsString(p));
    EXPECT_STREQ(p->str, "abcabc");
    EXPECT_TRUE(MemoryManager_TextState(p->str) & MEM_TEXT_LENGTH);
}

TEST_F(CompileRunTest, StringConstantsShareOneTableEntry)
{
    TestInstance* self = AddInstance(100001, 0);
    int32_t before = g_VMStringCount;
    EXPECT_EQ(CompileRun("return \"same text\";", AsInstance(self)), "string same text");
    int32_t after = g_VMStringCount;
    EXPECT_EQ(CompileRun("a = \"same text\"; return a + \"same text\";", AsInstance(self)),
              "string same textsame text");
    EXPECT_EQ(g_VMStringCount, after);
    EXPECT_GT(after, before);
}

TEST_F(CompileRunTest, CompileErrorsAreReportedAndNothingRuns)
{
    static const Case cases[] = {
        {"x = ;", "compile error "},
        {"if (", "compile error "},
        {"no_such_function(1);", "compile error "},
    };
    for (const Case& c : cases) {
        std::string out = CompileRun(c.text);
        EXPECT_EQ(out.rfind(c.expected, 0), 0u) << c.text << " gave " << out;
        EXPECT_GT(out.size(), std::string(c.expected).size()) << "no message for " << c.text;
    }

    CCode code("x = 1;", false);
    ASSERT_TRUE(code.Compile("twice"));
    EXPECT_FALSE(code.Compile("twice"));
    EXPECT_NE(std::string(g_CodeErrorText).find("Internal Error: Recompiling compiled code."), std::string::npos)
        << g_CodeErrorText;
}

TEST_F(CompileRunTest, CodeNamesHaveWhiteSpaceReplaced)
{
    CCode code("x = 1;", false);
    ASSERT_TRUE(code.Compile("two  spaces"));
    EXPECT_STREQ(code.m_pName, "two__spaces");
}

// Old-format script text: a length-prefixed text, scrambled by the byte
// substitution whose inverse the script seed's table is.
CStream* OldFormatStream(const std::string& text, int32_t lengthWord)
{
    uint8_t table[256], inverse[256];
    Stream_BuildDescrambleTable(STREAM_SCRIPT_SEED, table);
    for (int i = 0; i < 256; i++) inverse[table[i]] = (uint8_t)i;
    CStream* stream = new CStream(0);
    stream->WriteInteger(lengthWord);
    stream->Write(text.data(), (int64_t)text.size());
    for (int64_t i = 0; i < stream->GetSize(); i++) stream->GetData()[i] = inverse[stream->GetData()[i]];
    stream->SetPosition(0);
    return stream;
}

TEST_F(CompileRunTest, ScriptsWithOldFormatTextCompileFromTheirStream)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t lengthWord;
        const char* expectedText;
        const char* expectedRun;
    } cases[] = {
        {"a whole text", "return 6 * 7;", 13, "return 6 * 7;", "real 42"},
        {"a length word past the end keeps what is there", "return 5;", 1000, "return 5;", "real 5"},
        {"a length word of 0 is no text", "return 5;", 0, "", "real 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScript* script = new CScript(c.name);
        script->m_pStream = OldFormatStream(c.text, c.lengthWord);
        std::string stored((const char*)script->m_pStream->GetData(), (size_t)script->m_pStream->GetSize());
        int32_t index = Script_Add(script, c.name);
        EXPECT_STREQ(script->GetText(), c.expectedText);
        // The stream keeps its scrambled bytes: the text is read from a copy.
        EXPECT_EQ(std::string((const char*)script->m_pStream->GetData(), (size_t)script->m_pStream->GetSize()), stored);
        ASSERT_TRUE(script->Compile()) << (g_CodeErrorText ? g_CodeErrorText : "");
        SValue arg = SValue_Real(7), result = SValue_Real(7);
        EXPECT_TRUE(Script_Run(index, nullptr, nullptr, 1, &result, &arg));
        EXPECT_EQ(ValueText(&result), c.expectedRun);
        SValue_Free(&result);
    }
    // A stream too short to hold its length word: no text.
    CScript* shortScript = new CScript("short");
    shortScript->m_pStream = new CStream(0);
    shortScript->m_pStream->Write("\x01\x02", 2);
    Script_Add(shortScript, "short");
    EXPECT_STREQ(shortScript->GetText(), "");
}

} // namespace
