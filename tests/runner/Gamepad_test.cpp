// Gamepads: code mappings, button and axis reading with threshold and dead
// zone, discovery and polling through a scripted back end, and the system
// events.
#include "runner/input/Gamepad.h"

#include "base/Async_Queue.h"
#include "base/DS_Map.h"
#include "common/FakeGamepad.h"
#include "runner/frame/Async_Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

class GamepadTest : public testing::Test {
protected:
    // The tests read the system events they posted: none are waiting at
    // the start, and none are left for the tests after them.
    void SetUp() override
    {
        Async_FreeAll();
        FakeGamepad_Install();
    }
    void TearDown() override
    {
        FakeGamepad_Remove();
        Async_FreeAll();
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

} // namespace
