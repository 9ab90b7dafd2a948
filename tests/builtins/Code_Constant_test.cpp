/*
 * Tests for the constants table: which names are valid, how repeated definitions and the two
 * lookups behave, how resources outrank constants, how text becomes a value, how a bad game
 * constant stops preparation, how arrays and strings are shared, and what the built-in tables
 * hold. The fixture empties the table before and after each test and clears
 * g_ConstantFindResource, so counts and indices such as values[0] or names[1] count from an empty
 * table. Code_Constant_Lookup finds a name given in another case, while Code_ResolveName does not.
 */
#include "builtins/Register.h"
#include "script/Code_Constant.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

class ConstantTest : public testing::Test {
protected:
    // No constant an earlier test in the process defined.
    void SetUp() override { Code_Constant_FreeAll(); }
    void TearDown() override
    {
        Code_Constant_FreeAll();
        g_ConstantFindResource = nullptr;
    }
    // Fails the test without stopping it when the name does not resolve, and returns whatever
    // value resolution left in out.
    double Real(const char* name)
    {
        SValue out = SValue_Real(0);
        EXPECT_TRUE(Code_ResolveName(name, &out)) << name;
        return out.val;
    }
};

TEST_F(ConstantTest, NameRule)
{
    // A valid name starts with a letter or underscore, followed by letters, digits or underscores;
    // the empty name, a leading digit, a dash, a space and any byte above 127 make it invalid.
    struct { const char* name; bool valid; } cases[] = {
        {"_a1", true}, {"Q", true}, {"vk_f12", true}, {"", false}, {"1abc", false},
        {"a-b", false}, {"caf\xC3\xA9", false}, {"\xC3\xA9t\xC3\xA9", false}, {"a b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.name), c.valid) << c.name;
    EXPECT_FALSE(Code_Constant_IsValidName(nullptr));
}

// A second definition under the same name adds an entry, and lookups see the newest one, so both
// give 2. The exact-case resolver rejects "LEVEL" and writes -1 into out, while Lookup accepts it.
TEST_F(ConstantTest, NewestDefinitionWinsAndCaseRulesDiffer)
{
    Code_Constant_DefineReal("level", 1);
    Code_Constant_DefineReal("level", 2);
    const SValue* v = Code_Constant_Lookup("LEVEL");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->val, 2.0);
    EXPECT_EQ(Real("level"), 2.0);
    SValue out = SValue_Real(0);
    EXPECT_FALSE(Code_ResolveName("LEVEL", &out));
    EXPECT_EQ(out.val, -1.0);
    EXPECT_EQ(Code_Constant_Lookup("nothing"), nullptr);
}

TEST_F(ConstantTest, ResourcesOutrankConstants)
{
    Code_Constant_DefineReal("obj_player", 99);
    // A resource finder that knows obj_player as index 4 outranks the constant of value 99, so
    // resolution gives 4.
    g_ConstantFindResource = [](const char* name) -> int32_t { return std::strcmp(name, "obj_player") == 0 ? 4 : -1; };
    EXPECT_EQ(Real("obj_player"), 4.0);
}

TEST_F(ConstantTest, DefineFromTextTrimsNamesAndReadsValues)
{
    // Defined first so that the "alias" case, whose text is the name of an existing constant,
    // reads its value 255; it also takes index 0, so the first text-defined entry is index 1.
    Code_Constant_DefineReal("c_red", 255);
    struct { const char* name; const char* text; uint32_t kind; double real; const char* str; } cases[] = {
        {"  spaced\t", "12.5", VALUE_REAL, 12.5, nullptr},
        {"neg", " -3 ", VALUE_REAL, -3, nullptr},
        {"hex", "$FF", VALUE_REAL, 255, nullptr},
        {"hex2", "0x10", VALUE_REAL, 16, nullptr},
        {"quoted", "\"hello\"", VALUE_STRING, 0, "hello"},
        {"alias", "c_red", VALUE_REAL, 255, nullptr},
        {"words", "some text", VALUE_STRING, 0, "some text"},
        {"notanumber", "inf", VALUE_STRING, 0, "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Code_Constant_DefineFromText(c.name, c.text));
        // Each definition appends, so the newest entry is at count - 1.
        const SValue* v = &g_Constants.values[g_Constants.count - 1];
        EXPECT_EQ(v->kind, c.kind);
        if (c.str) EXPECT_STREQ(v->str, c.str);
        else EXPECT_EQ(v->val, c.real);
    }
    // The name "  spaced\t" is stored with its spaces and tab trimmed.
    EXPECT_STREQ(g_Constants.names[1], "spaced");
}

// Preparation stops at the first invalid name and reports on stderr; the expected message has two
// spaces after the name. "first" stays defined and "third" is never reached.
TEST_F(ConstantTest, InvalidGameConstantStopsPreparation)
{
    const char* names[] = {"first", "has space", "third"};
    const char* values[] = {"1", "2", "3"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Prepare(3, names, values));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Constant name has space  is not valid."), std::string::npos);
    EXPECT_NE(Code_Constant_Lookup("first"), nullptr); // defined before the failure
    EXPECT_EQ(Code_Constant_Lookup("third"), nullptr);
}

TEST_F(ConstantTest, DefineSharesArraysAndStrings)
{
    // arr and s are zeroed before use, so the setters start from empty values.
    SValue arr, s, x = SValue_Real(1);
    std::memset(&arr, 0, sizeof(arr));
    std::memset(&s, 0, sizeof(s));
    SValue_SetIndexed(&arr, &x, 0);
    SValue_SetString(&s, "t");
    Code_Constant_Define("a", &arr);
    Code_Constant_Define("s", &s);
    Code_Constant_Define(nullptr, &x); // an entry without a name
    EXPECT_EQ(g_Constants.values[0].arr, arr.arr);
    // Two references: the test's own value and the table's entry. SValue_Free below drops the
    // test's, and TearDown's FreeAll drops the table's.
    EXPECT_EQ(arr.arr->refCount, 2);
    EXPECT_EQ(g_Constants.values[1].str, s.str); // the text is shared
    EXPECT_EQ(g_Constants.names[2], nullptr);
    SValue_Free(&arr);
    SValue_Free(&s);
}

// 414 entries come from the script's own table, then InitZuzoConstants adds 82. The expected pi is
// pi rounded to single precision, which is why it differs from the double value of pi checked
// below.
TEST_F(ConstantTest, BuiltInTable)
{
    // The script's own constants, then the platform's as start-up adds them.
    Code_Constant_InitBuiltIn(false);
    EXPECT_EQ(g_Constants.count, 414);
    InitZuzoConstants();
    EXPECT_EQ(g_Constants.count, 414 + 82);
    struct { const char* name; double value; } cases[] = {
        {"self", -1}, {"local", -7}, {"true", 1}, {"pi", 3.1415927410125732},
        {"c_red", 255}, {"c_blue", 16711680}, {"c_orange", 4235519}, {"c_ltgray", 12632256}, {"c_silver", 12632256},
        {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11}, {"se_equalizer", 64}, {"fa_bottom", 2},
        {"mb_any", -1}, {"mb_middle", 3}, {"vk_enter", 13}, {"vk_pagedown", 34}, {"vk_f12", 123},
        {"vk_numpad9", 105}, {"vk_decimal", 110}, {"vk_ralt", 165}, {"gp_axisrv", 32788},
        {"ev_step", 3}, {"ev_collision", 4}, {"ev_global_release", 13}, {"ev_joystick1_button8", 28},
        {"ev_joystick2_left", 31}, {"ev_joystick2_button8", 43}, {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_down", 61}, {"ev_user15", 25}, {"ev_close_button", 30}, {"ev_gui", 64},
        {"dll_stdcall", 1}, {"fa_archive", 32}, {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
        {"pt_shape_snow", 13}, {"ps_shape_line", 3}, {"ps_change_motion", 2}, {"ef_snow", 11},
        {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7}, {"phy_joint_frequency", 18},
        {"phy_debug_render_collision_pairs", 64}, {"audio_3d", 2}, {"ov_achievements", 5},
        {"lb_disp_time_ms", 3}, {"ugc_result_success", 1}, {"ugc_visiblity_private", 2},
        {"ugc_query_RankedByTextSearch", 11}, {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Followed", 8},
        {"ugc_match_ControllerBindings", 11}, {"timezone_utc", 1},
        {"os_linux", 6}, {"achievement_challenge_launched", 1011}, {"fb_login_forcing_safari", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(Real(c.name), c.value) << c.name;
    EXPECT_NE(Real("pi"), 3.141592653589793);
    // Mouse-button and key names are found in upper case too.
    ASSERT_NE(Code_Constant_Lookup("VK_LEFT"), nullptr);
    EXPECT_EQ(Code_Constant_Lookup("VK_LEFT")->val, 37.0);
}

// With the switch on there are two entries fewer (412 against 414); dll_cdecl is among those left
// out, while ty_string stays.
TEST_F(ConstantTest, ExternalCallSwitchLeavesOutTheCallingConventions)
{
    Code_Constant_InitBuiltIn(true);
    InitZuzoConstants();
    EXPECT_EQ(g_Constants.count, 412 + 82);
    SValue out = SValue_Real(0);
    EXPECT_FALSE(Code_ResolveName("dll_cdecl", &out));
    EXPECT_TRUE(Code_ResolveName("ty_string", &out));
}

} // namespace
