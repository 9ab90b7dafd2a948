// The Misc group: its registration, show_debug_message's text forms and the
// overlay switch, the variable built-ins and the event built-ins' argument
// handling.
#include "BuiltinCall.h"

#include "builtins/Register.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ExtDLL.h"

namespace {

// Records the table count before registering, so tests can address the Misc records by their
// offset from m_First.
class MiscTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        m_First = g_BuiltinFunctions.count;
        InitMiscFunctions();
    }
    int32_t m_First = 0;
};

// Whole numbers print without decimals, so 3 prints as 3 and 1e15 prints in full. Other reals
// print with two decimals. A string's % signs print as they are, and an empty string or NoText
// prints only the newline. The call itself always returns the real 0.
TEST_F(MiscTest, ShowDebugMessageWritesTheValueToTextRule)
{
    struct Case {
        TestValue value;
        const char* line;
    } cases[] = {
        {R(3), "3\n"},
        {R(2.5), "2.50\n"},
        {R(-0.125), "-0.12\n"}, // the C library rounds the exact tie to even
        {R(0.375), "0.38\n"},
        {R(1e15), "1000000000000000\n"},
        {S("100% sure: %s %d %n"), "100% sure: %s %d %n\n"},
        {S(""), "\n"},
        {NoText(), "\n"},
    };
    for (const Case& c : cases) {
        // Clearing the log for each case means the check sees only that call's line.
        m_Log.text.clear();
        TestValue r = Call("show_debug_message", {c.value});
        EXPECT_EQ(m_Log.text, c.line);
        EXPECT_EQ(r.v.kind, (uint32_t)VALUE_REAL);
        EXPECT_EQ(r.v.val, 0.0);
    }
}

// An array prints in nested braces, one inner group per row, and an undefined value prints as
// "undefined".
TEST_F(MiscTest, ShowDebugMessageOfAnArrayAndUndefined)
{
    TestValue array;
    SetElement(array, R(1), 0);
    SetElement(array, S("a"), 1);
    Call("show_debug_message", {array});
    EXPECT_EQ(m_Log.text, "{ { 1,a },  }\n");
    m_Log.text.clear();
    TestValue undef;
    SValue_SetUndefined(&undef.v);
    Call("show_debug_message", {undef});
    EXPECT_EQ(m_Log.text, "undefined\n");
}

// A real above 0.5 sets OVERLAY_FPS, and 0.5 or below clears it. Other bits such as
// OVERLAY_AUDIO_CHANNELS are kept. A string argument leaves the flags as they were, set or clear.
TEST_F(MiscTest, ShowDebugOverlaySwitchesTheTimingBit)
{
    struct Case {
        TestValue arg;
        uint32_t before, after;
    } cases[] = {
        {R(0.6), 0, OVERLAY_FPS},
        {R(0.5), OVERLAY_FPS, 0},
        {R(-1), OVERLAY_FPS | OVERLAY_AUDIO_CHANNELS, OVERLAY_AUDIO_CHANNELS},
        {S("1"), 0, 0},
        {S("1"), OVERLAY_FPS, OVERLAY_FPS},
    };
    for (const Case& c : cases) {
        g_DebugOverlayFlags = c.before;
        Call("show_debug_overlay", {c.arg});
        EXPECT_EQ(g_DebugOverlayFlags, c.after);
    }
}

TEST_F(MiscTest, RegistrationOrderAndCounts)
{
    // The Misc group adds exactly 97 records. The spot checks pin their order; an argc of -1 marks
    // a call that takes any count.
    ASSERT_EQ(g_BuiltinFunctions.count - m_First, 97);
    struct Case {
        int offset;
        const char* name;
        int32_t argc;
    } cases[] = {
        {0, "event_inherited", 0},  {4, "external_define", -1}, {24, "external_call8", 9},
        {25, "window_handle", 0},   {27, "show_debug_message", 1}, {44, "variable_local_array2_set", 4},
        {48, "date_current_datetime", 0}, {96, "date_get_timezone", 0},
    };
    for (const Case& c : cases) {
        const SBuiltinFunction& f = g_BuiltinFunctions.records[m_First + c.offset];
        EXPECT_STREQ(f.name, c.name);
        EXPECT_EQ(f.argc, c.argc) << c.name;
    }
}

// Registers from an empty table with external calls disabled. The 21 records at offsets 4 through
// 24 are left out, so window_handle moves from offset 25 to index 25 - 21 = 4.
TEST_F(MiscTest, ExternalNamesAreLeftOutWhileExternalCallsAreDisabled)
{
    Code_Function_FreeAll();
    g_ExternalCallsDisabled = true;
    InitMiscFunctions();
    // The flag is global, so it is cleared straight after registration and later registrations in
    // the run are not affected.
    g_ExternalCallsDisabled = false;
    EXPECT_EQ(g_BuiltinFunctions.count, 97 - 21);
    const char* absent[] = {"external_define", "external_call", "external_free", "external_define8", "external_call8"};
    for (const char* n : absent) EXPECT_LT(Code_Function_Find(n), 0) << n;
    const char* present[] = {"event_perform", "window_handle", "show_debug_message", "date_get_timezone"};
    for (const char* n : present) EXPECT_GE(Code_Function_Find(n), 0) << n;
    EXPECT_EQ(Code_Function_Find("window_handle"), 4);
}

// ---- variable built-ins --------------------------------------------------------------

class VariableBuiltinTest : public MiscTest {
protected:
    // Sets up the globals after the Misc registration. TearDown frees the variables before the
    // base teardown.
    void SetUp() override
    {
        MiscTest::SetUp();
        Variable_InitGlobals();
    }
    void TearDown() override
    {
        Variable_FreeAll();
        MiscTest::TearDown();
    }
};

TEST_F(VariableBuiltinTest, GlobalSetGetAndExists)
{
    Call("variable_global_set", {S("score_total"), R(10)});
    EXPECT_EQ(Real("variable_global_get", {S("score_total")}), 10.0);
    EXPECT_EQ(Real("variable_global_exists", {S("score_total")}), 1.0);
    Call("variable_global_set", {S("greeting"), S("hi")});
    EXPECT_EQ(Text("variable_global_get", {S("greeting")}), "hi");
}

// Indices of 32000 or more are refused with the message "Array index >= 32000". Indices are
// rounded, so 31999.4 becomes 31999 and is accepted. The last line reads back the 1 that this
// accepted case stored.
TEST_F(VariableBuiltinTest, ArrayPositionsAndTheIndexLimit)
{
    Call("variable_global_array2_set", {S("grid"), R(2), R(5), R(7)});
    EXPECT_EQ(Real("variable_global_array2_get", {S("grid"), R(2), R(5)}), 7.0);
    EXPECT_TRUE(NothingReported());

    struct Case {
        const char* fn;
        std::vector<TestValue> args;
        bool refused;
    } cases[] = {
        {"variable_global_array_set", {S("list"), R(32000), R(1)}, true},
        {"variable_global_array_set", {S("list"), R(31999.4), R(1)}, false},
        {"variable_global_array2_set", {S("g2"), R(32000), R(0), R(1)}, true},
        {"variable_global_array2_set", {S("g2"), R(0), R(31999.5), R(1)}, true}, // ties to even: 32000
        {"variable_global_array_get", {S("list"), R(40000)}, true},
    };
    for (Case& c : cases) {
        Call(c.fn, c.args);
        // Compares whether the message was reported with what each case expects, so accepted calls
        // must stay silent.
        EXPECT_EQ(Reported("Array index >= 32000"), c.refused) << c.fn;
    }
    EXPECT_EQ(Real("variable_global_array_get", {S("list"), R(31999)}), 1.0);
}

TEST_F(VariableBuiltinTest, ANameThatIsNotTextIsRefused)
{
    // A real name is refused with a report, and the get gives 0.
    TestValue r = Call("variable_global_get", {R(3)});
    EXPECT_TRUE(Reported("variable name must be a string"));
    EXPECT_EQ(r.v.val, 0.0);
    Call("variable_global_set", {R(3), R(1)});
    EXPECT_TRUE(Reported("variable name must be a string"));
}

TEST_F(VariableBuiltinTest, LocalFormsWithoutAnInstanceDoNothing)
{
    // Built-ins called outside any instance have no self to read.
    EXPECT_EQ(Real("variable_local_exists", {S("anything")}), 0.0);
    // The set does nothing, and a later get still gives 0.
    Call("variable_local_set", {S("anything"), R(4)});
    EXPECT_EQ(Real("variable_local_get", {S("anything")}), 0.0);
}

} // namespace
