// Gamepads: code mappings, button and axis reading with threshold and dead
// zone, discovery and polling through a scripted back end, the system
// events, and the built-ins.
#include "builtins/Register.h"
#include "runner/Gamepad.h"

#include "base/DS_Map.h"
#include "builtins/BuiltinCall.h"
#include "runner/Async_Request.h"
#include "runner/Runner_Gen8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A back end whose pads the test plugs in, moves and pulls out.
struct FakePads {
    bool loadable = true;
    bool present[GAMEPAD_COUNT] = {};
    SGamepadState state[GAMEPAD_COUNT] = {};
    int32_t subtype[GAMEPAD_COUNT] = {};
    uint16_t motorLeft[GAMEPAD_COUNT] = {};
    uint16_t motorRight[GAMEPAD_COUNT] = {};
    int vibrationCalls = 0;
};
FakePads g_Fake;

const SGamepadBackend kFakeBackend = {
    [] { return g_Fake.loadable; },
    [](int32_t pad, SGamepadState* s) {
        if (pad < 0 || pad >= GAMEPAD_COUNT || !g_Fake.present[pad]) return false;
        *s = g_Fake.state[pad];
        return true;
    },
    [](int32_t pad, int32_t* subtype) {
        *subtype = g_Fake.subtype[pad];
        return true;
    },
    [](int32_t pad, uint16_t l, uint16_t r) {
        g_Fake.motorLeft[pad] = l;
        g_Fake.motorRight[pad] = r;
        g_Fake.vibrationCalls++;
    },
};

struct PostedEvent {
    int32_t subtype;
    std::string type;
    double pad;
};

// The system events posted so far, oldest first (the list is newest first).
std::vector<PostedEvent> PostedEvents()
{
    std::vector<PostedEvent> events;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r; r = r->m_pNext) {
        int32_t map = -1;
        int32_t subtype = r->m_pProcess(r, r->m_pUser, &map);
        CDS_Map* m = DS_MapFromIndex(map);
        PostedEvent e{subtype, "", -99};
        if (m) {
            SValue key = SValue_Real(0);
            SValue_SetString(&key, "event_type");
            if (SMapEntry* entry = m->Find(&key)) e.type = entry->m_Value.str ? entry->m_Value.str : "";
            SValue_SetString(&key, "pad_index");
            if (SMapEntry* entry = m->Find(&key)) e.pad = entry->m_Value.val;
            SValue_Free(&key);
        }
        events.insert(events.begin(), e);
    }
    return events;
}

class GamepadTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        g_Fake = FakePads{};
        g_Gen8.usageFlags = GAMEPAD_USAGE_FLAG;
        Gamepad_SetBackend(&kFakeBackend);
    }
    void TearDown() override
    {
        Gamepad_Shutdown();
        Gamepad_SetBackend(nullptr);
        BuiltinTest::TearDown();
    }
    CGamepad* Pad(int i) { return g_Gamepads.pads[i]; }
};

TEST(GamepadCodes, ButtonAndAxisConstantsMapToTheLayout)
{
    struct Case {
        int32_t code, button;
    } buttons[] = {
        {32769, 12}, {32770, 13}, {32771, 14}, {32772, 15}, {32773, 8},  {32774, 9},  {32775, 10},
        {32776, 11}, {32777, 5},  {32778, 4},  {32779, 6},  {32780, 7},  {32781, 0},  {32782, 1},
        {32783, 2},  {32784, 3},  {3, 3},      {0x1005, 0x1005}, {-1, -1}, {0x8000, 0}, {32785, 0},
        {70000, 0},
    };
    for (const Case& c : buttons) EXPECT_EQ(Gamepad_MapButton(c.code), c.button) << c.code;
    struct AxisCase {
        int32_t code, axis;
    } axes[] = {{32785, 0}, {32786, 0x8001}, {32787, 2}, {32788, 0x8003}, {1, 1}, {0x1004, 0x1004}, {32769, 0}};
    for (const AxisCase& c : axes) EXPECT_EQ(Gamepad_MapAxis(c.code), c.axis) << c.code;
}

TEST(GamepadRecord, ButtonsAxesThresholdAndDeadZone)
{
    CGamepad pad(16, 4);
    float b0[16] = {}, a0[4] = {};
    float b1[16] = {}, a1[4] = {0.75f, -0.5f, 0.1f, 0.0f};
    b1[0] = 1.0f;
    b1[10] = 128 / 256.0f; // a trigger half pulled
    pad.Update(b0, a0);
    pad.Update(b1, a1);

    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_TRUE(pad.ButtonPressed(0));
    EXPECT_FALSE(pad.ButtonReleased(0));
    EXPECT_TRUE(pad.ButtonDown(10)); // 0.5 reaches the threshold of 0.5
    pad.m_ButtonThreshold = 0.6f;
    EXPECT_FALSE(pad.ButtonDown(10));
    pad.m_ButtonThreshold = 0.5f;

    // Out-of-range codes read nothing.
    for (int32_t code : {-1, 16, 0x1000 | 4, 0x1000 | 0x2000 | 9}) {
        EXPECT_FALSE(pad.ButtonDown(code)) << code;
        EXPECT_EQ(pad.ButtonValue(code), 0.0f) << code;
    }
    EXPECT_EQ(pad.AxisValue(4), 0.0f);
    EXPECT_EQ(pad.AxisValue(-3), 0.0f);

    // An axis read as a button, either direction, past the dead zone.
    pad.m_AxisDeadZone = 0.2f;
    EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0), 0.75f);
    EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000 | 0), 0.0f);
    EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000 | 0x4000 | 1), 0.5f);
    EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 2), 0.0f); // 0.1 is inside the dead zone
    EXPECT_TRUE(pad.ButtonPressed(0x1000 | 0));

    // Axis values: rescaled past the dead zone, negated by the mapped bit,
    // and a button read as an axis.
    EXPECT_FLOAT_EQ(pad.AxisValue(0), (0.75f - 0.2f) / 0.8f);
    EXPECT_FLOAT_EQ(pad.AxisValue(1), -(0.5f - 0.2f) / 0.8f);
    EXPECT_FLOAT_EQ(pad.AxisValue(Gamepad_MapAxis(32786)), (0.5f - 0.2f) / 0.8f);
    EXPECT_EQ(pad.AxisValue(2), 0.0f);
    EXPECT_FLOAT_EQ(pad.AxisValue(0x1000 | 10), 0.5f);
    pad.m_AxisDeadZone = 0.0f;
    EXPECT_FLOAT_EQ(pad.AxisValue(2), 0.1f);

    // The next update with the button up gives the released edge.
    pad.Update(b0, a0);
    EXPECT_TRUE(pad.ButtonReleased(0));
    EXPECT_FALSE(pad.ButtonPressed(0));
}

TEST_F(GamepadTest, DiscoveryPollingAndLossPostOneEventPerChange)
{
    Gamepad_Init();
    ASSERT_EQ(g_Gamepads.count, 4);
    EXPECT_TRUE(Gamepad_IsSupported());
    EXPECT_TRUE(PostedEvents().empty()); // nothing plugged in

    g_Fake.present[1] = true;
    g_Fake.subtype[1] = GAMEPAD_SUBTYPE_WHEEL;
    g_Fake.state[1] = {GAMEPAD_A | GAMEPAD_DPAD_LEFT, 255, 64, 16384, -32768, 32767, 0};
    Gamepad_Discover();
    Gamepad_Discover(); // a pad already connected is not looked for again
    EXPECT_TRUE(Pad(1)->m_Connected);
    EXPECT_STREQ(Pad(1)->m_Description, "Xbox 360 Controller (XInput WHEEL)");
    EXPECT_EQ(Pad(1)->GetButtonCount(), 16);
    EXPECT_EQ(Pad(0)->GetButtonCount(), 0);

    Pad(1)->SetVibration(0.5f, 2.0f);
    Gamepad_Poll();
    const float* b = Pad(1)->m_pButtons;
    EXPECT_EQ(b[12], 1.0f);
    EXPECT_EQ(b[2], 1.0f);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_FLOAT_EQ(b[10], 255 / 256.0f);
    EXPECT_FLOAT_EQ(b[11], 0.25f);
    const float* a = Pad(1)->m_pAxes;
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    EXPECT_FLOAT_EQ(a[1], -1.0f);
    EXPECT_FLOAT_EQ(a[2], 32767 / 32768.0f);
    EXPECT_EQ(g_Fake.motorLeft[1], 32767); // 0.5 x 65535 truncated
    EXPECT_EQ(g_Fake.motorRight[1], 65535); // clamped to 1
    EXPECT_TRUE(Pad(1)->ButtonPressed(Gamepad_MapButton(32769)));

    // Pulled out: the next poll loses it, clears its values and its name.
    g_Fake.present[1] = false;
    Gamepad_Poll();
    EXPECT_FALSE(Pad(1)->m_Connected);
    EXPECT_STREQ(Pad(1)->m_Description, "");
    EXPECT_EQ(Pad(1)->m_pButtons[12], 0.0f);
    Gamepad_Poll(); // only connected pads are polled: no second event

    std::vector<PostedEvent> events = PostedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].subtype, 75);
    EXPECT_EQ(events[0].type, "gamepad discovered");
    EXPECT_EQ(events[0].pad, 1);
    EXPECT_EQ(events[1].type, "gamepad lost");
    EXPECT_EQ(events[1].pad, 1);
}

TEST_F(GamepadTest, NothingConnectsWithoutTheBackEndOrTheUsageFlag)
{
    struct Case {
        const char* what;
        bool loadable;
        uint64_t usage;
    } cases[] = {{"no back end", false, GAMEPAD_USAGE_FLAG}, {"usage flag clear", true, 0}};
    for (const Case& c : cases) {
        g_Fake = FakePads{};
        g_Fake.loadable = c.loadable;
        g_Fake.present[0] = true;
        g_Gen8.usageFlags = c.usage;
        Gamepad_Init();
        Gamepad_Poll();
        EXPECT_EQ(g_Gamepads.count, 4) << c.what;
        EXPECT_FALSE(Pad(0)->m_Connected) << c.what;
        EXPECT_EQ(g_Fake.vibrationCalls, 0) << c.what;
        Gamepad_Shutdown();
    }
    for (const PostedEvent& e : PostedEvents()) ADD_FAILURE() << e.subtype << " " << e.type << " " << e.pad;
}

TEST_F(GamepadTest, BuiltinsReadPadsAndRefuseBadArguments)
{
    InitGamepadFunctions();
    g_Fake.present[0] = true;
    g_Fake.state[0] = {GAMEPAD_B, 0, 0, 0, 0, 0, 0};
    Gamepad_Discover();
    Gamepad_Poll();

    EXPECT_EQ(Call("gamepad_get_device_count", {}).v.val, 4);
    EXPECT_EQ(Call("gamepad_is_connected", {TestValue(0.4)}).v.val, 1); // rounds to pad 0
    EXPECT_EQ(Call("gamepad_is_connected", {TestValue(1.0)}).v.val, 0);
    EXPECT_EQ(Call("gamepad_button_check", {TestValue(0.0), TestValue(32770.0)}).v.val, 1); // gp_face2 = B
    EXPECT_EQ(Call("gamepad_button_check_pressed", {TestValue(0.0), TestValue(13.0)}).v.val, 1);
    EXPECT_EQ(Call("gamepad_button_count", {TestValue(0.0)}).v.val, 16);
    EXPECT_EQ(Call("gamepad_axis_count", {TestValue(0.0)}).v.val, 4);

    // Devices outside the table give 0, or a string without text.
    EXPECT_EQ(Call("gamepad_button_check", {TestValue(4.0), TestValue(13.0)}).v.val, 0);
    TestValue description = Call("gamepad_get_description", {TestValue(-1.0)});
    EXPECT_EQ(description.v.kind & VALUE_KIND_MASK, VALUE_STRING);
    EXPECT_TRUE(description.v.str == nullptr || description.v.str[0] == '\0');

    // Range checks leave the setting as it was.
    struct Case {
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
    for (const Case& c : cases) {
        m_Log.text.clear();
        Call(c.setter, {TestValue(0.0), TestValue(c.value)});
        EXPECT_DOUBLE_EQ(Call(c.getter, {TestValue(0.0)}).v.val, c.expected) << c.setter << " " << c.value;
        if (c.error) EXPECT_NE(m_Log.text.find(c.error), std::string::npos) << m_Log.text;
    }

    m_Log.text.clear();
    EXPECT_EQ(Call("gamepad_button_value", {TestValue(0.0)}).v.val, 0);
    EXPECT_NE(m_Log.text.find("Wrong number of arguments to function or script."), std::string::npos);

    m_Log.text.clear();
    Call("gamepad_set_colour", {TestValue(0.0), TestValue(255.0)}); // red as 0xBBGGRR
    EXPECT_NE(m_Log.text.find("setting pad color to 0x1ff0000"), std::string::npos) << m_Log.text;
}

TEST_F(GamepadTest, MissingBackEndWarnsOnce)
{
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
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

} // namespace
