// The gamepad built-ins, called as scripts call them, on pads of a scripted
// back end.
#include "builtins/Register.h"
#include "runner/input/Gamepad.h"

#include "builtins/BuiltinCall.h"
#include "common/FakeGamepad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test runs on the base built-in fixture with the scripted gamepad back end installed inside
// its lifetime.
class GamepadTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // The back end is installed after the base setup and removed before the base teardown, so
        // it lives entirely inside the base fixture.
        FakeGamepad_Install();
    }
    void TearDown() override
    {
        FakeGamepad_Remove();
        BuiltinTest::TearDown();
    }
};

TEST_F(GamepadTest, BuiltinsReadPadsAndRefuseBadArguments)
{
    // Functions are registered first, then pad 0 is marked present with B held; Discover finds it
    // and a single Poll is enough for the check and pressed built-ins below to see B.
    InitGamepadFunctions();
    g_Fake.present[0] = true;
    g_Fake.state[0] = {GAMEPAD_B, 0, 0, 0, 0, 0, 0};
    Gamepad_Discover();
    Gamepad_Poll();

    // The count is 4 even though only pad 0 is present, so it gives the size of the pad table, not
    // the number of connected pads.
    EXPECT_EQ(Call("gamepad_get_device_count", {}).v.val, 4);
    EXPECT_EQ(Call("gamepad_is_connected", {TestValue(0.4)}).v.val, 1); // rounds to pad 0
    // Pad 1 is inside the table but was never marked present.
    EXPECT_EQ(Call("gamepad_is_connected", {TestValue(1.0)}).v.val, 0);
    EXPECT_EQ(Call("gamepad_button_check", {TestValue(0.0), TestValue(32770.0)}).v.val, 1); // gp_face2 = B
    EXPECT_EQ(Call("gamepad_button_check_pressed", {TestValue(0.0), TestValue(13.0)}).v.val, 1);
    EXPECT_EQ(Call("gamepad_button_count", {TestValue(0.0)}).v.val, 16);
    EXPECT_EQ(Call("gamepad_axis_count", {TestValue(0.0)}).v.val, 4);

    // Devices outside the table give 0, or a string without text.
    EXPECT_EQ(Call("gamepad_button_check", {TestValue(4.0), TestValue(13.0)}).v.val, 0);
    // A device below the table still gives a string value, with either no buffer or an empty one.
    TestValue description = Call("gamepad_get_description", {TestValue(-1.0)});
    EXPECT_EQ(description.v.kind & VALUE_KIND_MASK, VALUE_STRING);
    EXPECT_TRUE(description.v.str == nullptr || description.v.str[0] == '\0');

    // Range checks leave the setting as it was.
    struct Case {
        // The names of the setter and getter built-ins; expected is what the getter gives after
        // the setter call, and error is the text the log must hold, or nullptr for a value that is
        // accepted.
        const char* setter;
        const char* getter;
        double value;
        double expected;
        const char* error;
    } cases[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 0.25, 0.25, nullptr},
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 1.5, 0.25,
         "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 0.125, 0.125, nullptr},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", -0.1, 0.125,
         "Axis dead zone is outside the accepted range"},
    };
    // The order of the cases matters: each rejected value is checked against the value the case
    // before it set.
    for (const Case& c : cases) {
        // Clearing the log for each case keeps an earlier report from satisfying a later check.
        m_Log.text.clear();
        Call(c.setter, {TestValue(0.0), TestValue(c.value)});
        EXPECT_DOUBLE_EQ(Call(c.getter, {TestValue(0.0)}).v.val, c.expected) << c.setter << " " << c.value;
        if (c.error) {
            EXPECT_NE(m_Log.text.find(c.error), std::string::npos) << m_Log.text;
        }
    }

    m_Log.text.clear();
    // Called with only the pad argument, it reports the argument count and returns 0.
    EXPECT_EQ(Call("gamepad_button_value", {TestValue(0.0)}).v.val, 0);
    EXPECT_NE(m_Log.text.find("Wrong number of arguments to function or script."), std::string::npos);

    m_Log.text.clear();
    Call("gamepad_set_colour", {TestValue(0.0), TestValue(255.0)}); // red as 0xBBGGRR
    EXPECT_NE(m_Log.text.find("setting pad color to 0x1ff0000"), std::string::npos) << m_Log.text;
}

TEST_F(GamepadTest, MissingBackEndWarnsOnce)
{
    // The library is made unloadable before registration, so the built-ins start with no back end.
    g_Fake.loadable = false;
    InitGamepadFunctions();
    m_Log.text.clear();
    EXPECT_EQ(Call("gamepad_is_supported", {}).v.val, 0);
    Call("gamepad_button_check", {TestValue(0.0), TestValue(0.0)});
    Call("gamepad_axis_value", {TestValue(0.0), TestValue(32785.0)});
    const std::string log = m_Log.text;
    const std::string line = "!!!!! xinput1_3.dll not found. Gamepad support disabled";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again from just past the first hit shows the warning appeared exactly once across
    // all three calls.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;

    // A game started after this one's end is told again.
    FakeGamepad_Remove();
    FakeGamepad_Install();
    // The reinstalled back end is made unloadable again, and the fresh registration must report
    // the missing library once more.
    g_Fake.loadable = false;
    InitGamepadFunctions();
    m_Log.text.clear();
    Call("gamepad_button_check", {TestValue(0.0), TestValue(0.0)});
    EXPECT_NE(m_Log.text.find(line), std::string::npos) << m_Log.text;
}

} // namespace
