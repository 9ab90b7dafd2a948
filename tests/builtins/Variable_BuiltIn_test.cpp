// The built-in variables: slots fixed by the registration order, and each
// variable's read and write conversions (rounding halves to even, flags,
// single precision, the [8] index rule, refusals) through the variable
// layer, as scripts reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Console.h"
#include "builtins/Register.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Room.h"
#include "runner/frame/Run_Frame.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VM_Error.h"

#include "common/CaptureConsole.h"

namespace {

using TLog = TCaptureConsole;

// Passed where a script writes or reads a variable without brackets; the cases below show each
// setter choosing its own default element then (alarm 0, view 0, argument slot 0).
constexpr int32_t NONE = ARRAY_INDEX_NONE;

// Each test gets a fresh instance and a room installed as the current room, with console output
// captured in m_Log so that reports can be matched by their text.
class BuiltinVariableTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Keeps reports on the console, where m_Log receives them, so that tests can search
        // m_Log.text.
        g_Headless = true;
        m_Consoles.To(&m_Log);
        // Fills the built-in table; it must run before any Slot call, since Variable_FindBuiltIn
        // and every slot number below depend on it.
        Variable_InitBuiltIns();
        m_Instance = new CInstance(0, 0, 100001, 0, false);
        // Room variables such as background_x, view_xview and room_speed reach m_Room only through
        // this pointer, and TearDown clears it before m_Room is destroyed.
        g_CurrentRoom = &m_Room;
    }
    void TearDown() override
    {
        // A fatal error raised by a case (an argument read past the count)
        // must not hold back the reports of the next one.
        Code_Error_ResetState();
        // A case that requested a room change or the end of the game must not leave that request
        // for the next test.
        g_PendingRoom = PENDING_ROOM_NONE;
        g_CurrentRoom = nullptr;
        delete m_Instance;
        // Undoes the redirection made in SetUp; it runs last so that reports raised during cleanup
        // still land in m_Log.
        m_Consoles.Back();
    }
    int32_t Slot(const char* name)
    {
        // A negative slot means the name is not registered: the test fails, but the value is still
        // returned and used by the caller.
        int32_t slot = Variable_FindBuiltIn(name);
        EXPECT_GE(slot, 0) << name;
        return slot;
    }
    bool Set(const char* name, int32_t index, double value)
    {
        SValue v{};
        SValue_SetReal(&v, value);
        // The result is the setter's own answer, which tests use to tell a refusal from a stored
        // value.
        return Variable_SetOnInstance(m_Instance, Slot(name), index, &v);
    }
    bool SetText(const char* name, const char* text)
    {
        SValue v{};
        SValue_SetString(&v, text);
        bool ok = Variable_SetOnInstance(m_Instance, Slot(name), NONE, &v);
        // Freed whatever the write returned.
        SValue_Free(&v);
        return ok;
    }
    double Get(const char* name, int32_t index = NONE)
    {
        SValue v{};
        // Preset so that a failed read is not taken for another kind; any non-real result becomes
        // NaN, and NaN fails every EXPECT_EQ because it never compares equal.
        v.kind = VALUE_REAL;
        EXPECT_TRUE(Variable_GetOnInstance(m_Instance, Slot(name), index, &v)) << name;
        double d = v.kind == VALUE_REAL ? v.val : NAN;
        SValue_Free(&v);
        return d;
    }
    TLog m_Log;
    TConsoleSwap m_Consoles;
    CInstance* m_Instance = nullptr;
    CRoom m_Room;
};

TEST_F(BuiltinVariableTest, RegistrationOrderFixesTheSlots)
{
    struct Case {
        const char* name;
        int32_t slot;
    } cases[] = {
        {"x", 0},           {"alarm", 15},           {"iap_data", 52},     {"phy_rotation", 53},
        {"phy_col_normal_y", 80}, {"display_aa", 81}, {"webgl_enabled", 83}, {"argument_relative", 84},
        {"argument", 85},   {"argument0", 86},       {"argument15", 101},  {"argument_count", 102},
        {"room", 107},      {"background_color", 130}, {"background_colour", 132}, {"view_enabled", 149},
        {"mouse_x", 167},   {"fps", 182},            {"current_second", 191}, {"application_surface", 199},
    };
    // For example, argument0 at 86 and argument15 at 101 show 16 consecutive slots, and the two
    // spellings background_color (130) and background_colour (132) get different slots.
    for (const Case& c : cases) EXPECT_EQ(Variable_FindBuiltIn(c.name), c.slot) << c.name;
    // 84 instance entries, 116 game entries (the platform's six follow when built).
    EXPECT_GE(g_BuiltinVariableCount, 200);
    // Read-only variables have no setter.
    const char* readOnly[] = {"id", "object_index", "bbox_left", "image_number", "room_first", "fps", "instance_count",
                              "argument_count", "view_current", "delta_time"};
    // A null setter is what marks a variable as read-only.
    for (const char* n : readOnly) EXPECT_EQ(g_BuiltinVariables[Slot(n)].setter, nullptr) << n;
}

TEST_F(BuiltinVariableTest, InstanceWriteConversions)
{
    struct Case {
        const char* name;
        int32_t index;
        double value;
        const char* readName;
        int32_t readIndex;
        double want;
    } cases[] = {
        {"alarm", 12, 5, "alarm", 0, 5},            // outside 0..11: alarm 0
        {"alarm", 3, 7, "alarm", 3, 7},
        {"alarm", NONE, 9, "alarm", NONE, 9},
        {"alarm", 1, 16777217.0, "alarm", 1, 16777216.0}, // through single precision
        {"alarm", 2, 2.5, "alarm", 2, 2},            // ties to even
        {"alarm", 2, 3.5, "alarm", 2, 4},
        {"visible", NONE, -1, "visible", NONE, 1},
        {"visible", NONE, 0.5, "visible", NONE, 0},
        {"visible", NONE, 0.6, "visible", NONE, 1},
        {"solid", NONE, -0.4, "solid", NONE, 0},
        {"timeline_running", NONE, 0.6, "timeline_running", NONE, 1},
        {"timeline_running", NONE, -1, "timeline_running", NONE, 0},
        {"timeline_loop", NONE, 1.5, "timeline_loop", NONE, 1},
        {"path_position", NONE, 1.5, "path_position", NONE, 1},
        {"path_position", NONE, -0.5, "path_position", NONE, 0},
        {"path_positionprevious", NONE, 2, "path_positionprevious", NONE, 1},
        {"x", NONE, 0.1, "x", NONE, (double)0.1f},   // single precision
        {"image_blend", NONE, 255.5, "image_blend", NONE, 256},
        {"image_blend", NONE, -1, "image_blend", NONE, 4294967295.0},
        {"timeline_index", NONE, 4.5, "timeline_index", NONE, 4},
        {"direction", NONE, -90, "direction", NONE, 270},
        {"direction", NONE, 720, "direction", NONE, 0},
    };
    // The write and the read may use different names or indices, so redirected writes are checked
    // where they land: alarm[12] is outside 0..11 and lands on alarm[0]. 16777217 is 2^24+1, which
    // a float cannot hold, so 16777216 comes back. visible treats -1 as true but timeline_running
    // treats it as false. path_positionprevious is clamped to 1, direction wraps -90 to 270, and
    // image_blend reads -1 back as unsigned 4294967295.
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(c.name, c.index, c.value)) << c.name;
        EXPECT_EQ(Get(c.readName, c.readIndex), c.want) << c.name << " := " << c.value;
    }
}

// x and y: a real is stored as a float and any other number converted, and
// the box is marked stale unless both coordinates compare equal to what
// they were (a position with a NaN coordinate never does).
TEST_F(BuiltinVariableTest, PositionWritesConvertAndMarkTheBoxOnlyOnChange)
{
    struct Case {
        const char* name;
        float x, y;     // before
        bool integer;   // the value is a 64-bit integer, not a real
        double value;
        float wantX, wantY;
        // The expected m_BBoxDirty after the write.
        uint8_t dirty;
    } cases[] = {
        {"x", 5, 3, false, 5, 5, 3, 0},
        {"x", 5, 3, false, 6.5, 6.5f, 3, 1},
        {"x", 5, 3, false, 0.1, 0.1f, 3, 1},
        {"x", 5, 3, true, 9, 9, 3, 1},
        {"x", 9, 3, true, 9, 9, 3, 0},
        {"y", 5, 3, false, 3, 5, 3, 0},
        {"y", 5, 3, false, -4, 5, -4, 1},
        {"y", 5, 3, true, 12, 5, 12, 1},
        {"x", 5, NAN, false, 5, 5, NAN, 1},
        {"y", NAN, 3, false, 3, NAN, 3, 1},
    };
    for (const Case& c : cases) {
        m_Instance->x = c.x;
        m_Instance->y = c.y;
        // Both coordinates and the flag are reset for every case, so the flag afterwards comes
        // from this one write.
        m_Instance->m_BBoxDirty = 0;
        SValue v{};
        // The 64-bit integer path checks that a non-real number is converted as well, e.g. integer
        // 9 stores x = 9.
        if (c.integer) SValue_SetInt64(&v, (int64_t)c.value);
        else SValue_SetReal(&v, c.value);
        std::string what = std::string(c.name) + " := " + std::to_string(c.value) + " at " + std::to_string(c.x) +
                           "," + std::to_string(c.y);
        EXPECT_TRUE(Variable_SetOnInstance(m_Instance, Slot(c.name), NONE, &v)) << what;
        // The isnan branch is needed because NaN never equals NaN; in the case x := 5 at (5, NaN),
        // x is unchanged, yet the box is marked because y cannot compare equal.
        EXPECT_TRUE(m_Instance->x == c.wantX || (std::isnan(c.wantX) && std::isnan(m_Instance->x))) << what;
        EXPECT_TRUE(m_Instance->y == c.wantY || (std::isnan(c.wantY) && std::isnan(m_Instance->y))) << what;
        EXPECT_EQ(m_Instance->m_BBoxDirty, c.dirty) << what;
    }
}

// The interpreter reads the variables marked as float fields straight from
// the instance: each mark must name the field the variable's getter reads.
// Every marked field gets a value of its own; each getter must give it.
TEST_F(BuiltinVariableTest, FloatFieldsReadByTheInterpreterAreWhatTheGettersGive)
{
    // If no field were marked, both loops would pass without checking anything.
    EXPECT_GE(g_BuiltinVariables[Slot("x")].floatOffset, 0);
    EXPECT_GE(g_BuiltinVariables[Slot("y")].floatOffset, 0);
    for (int32_t slot = 0; slot < g_BuiltinVariableCount; slot++) {
        int32_t offset = g_BuiltinVariables[slot].floatOffset;
        if (offset < 0) continue;
        // Guards the raw byte write below against an offset that runs past the instance.
        ASSERT_LE((size_t)offset + sizeof(float), sizeof(CInstance)) << g_BuiltinVariables[slot].name;
        float value = 0.5f + (float)slot;
        // memcpy instead of a float pointer cast avoids alignment and aliasing trouble at an
        // arbitrary byte offset.
        std::memcpy(reinterpret_cast<uint8_t*>(m_Instance) + offset, &value, sizeof value);
    }
    // Reads run only after every field is written: if two marks shared a field, the later value
    // would overwrite the earlier one and that variable's read would fail. x, at slot 0, must read
    // 0.5.
    for (int32_t slot = 0; slot < g_BuiltinVariableCount; slot++) {
        if (g_BuiltinVariables[slot].floatOffset < 0) continue;
        EXPECT_EQ(Get(g_BuiltinVariables[slot].name), 0.5 + slot) << g_BuiltinVariables[slot].name;
    }
}

TEST_F(BuiltinVariableTest, ImageSingleAndSpeedComponents)
{
    Set("image_index", NONE, 2);
    Set("image_single", NONE, -1);
    // image_single -1 leaves image_index alone and restores speed 1; a non-negative value sets the
    // frame and stops the animation.
    EXPECT_EQ(Get("image_speed"), 1.0);
    EXPECT_EQ(Get("image_index"), 2.0);
    EXPECT_EQ(Get("image_single"), -1.0);
    Set("image_single", NONE, 3);
    EXPECT_EQ(Get("image_index"), 3.0);
    EXPECT_EQ(Get("image_speed"), 0.0);
    EXPECT_EQ(Get("image_single"), 3.0);

    Set("hspeed", NONE, 3);
    Set("vspeed", NONE, -4);
    // A 3-4-5 triangle: hspeed 3 and vspeed -4 give speed 5. Setting speed 10 scales both
    // components by 2 (to 6 and -8) and keeps the direction. The tolerances allow for float
    // storage and trigonometry.
    EXPECT_NEAR(Get("speed"), 5.0, 1e-6);
    Set("speed", NONE, 10);
    EXPECT_NEAR(Get("hspeed"), 6.0, 1e-4);
    EXPECT_NEAR(Get("vspeed"), -8.0, 1e-4);
}

TEST_F(BuiltinVariableTest, DepthChangesAreQueuedOnce)
{
    int32_t before = g_DeferredDepthCount;
    // Writing the current depth queues nothing, and the two later changes share one queue entry,
    // yet the read already gives the latest value, 20.
    Set("depth", NONE, m_Instance->depth);
    EXPECT_EQ(g_DeferredDepthCount, before);
    Set("depth", NONE, 10);
    Set("depth", NONE, 20);
    EXPECT_EQ(g_DeferredDepthCount, before + 1);
    EXPECT_EQ(Get("depth"), 20.0);
}

TEST_F(BuiltinVariableTest, WithoutAnInstanceInstanceVariablesFail)
{
    SValue v{};
    SValue_SetReal(&v, 1);
    // Instance variables fail instead of dereferencing the null instance.
    EXPECT_FALSE(Variable_SetOnInstance(nullptr, Slot("x"), NONE, &v));
    EXPECT_FALSE(Variable_GetOnInstance(nullptr, Slot("alarm"), 0, &v));
}

TEST_F(BuiltinVariableTest, RoomBackgroundAndViewConversions)
{
    struct Case {
        const char* name;
        int32_t index;
        double value;
        int32_t readIndex;
        double want;
    } cases[] = {
        {"background_x", 9, 5, 0, 5},          // index outside 0..7: background 0
        {"background_y", -1, 6, 0, 6},
        {"background_x", 7, 1.25, 7, 1.25},
        {"view_xview", NONE, 10, 0, 10},       // no index: view 0
        {"view_xport", 2, 2.5, 2, 2},          // rounded, ties to even
        {"view_angle", 1, 0.1, 1, (double)0.1f},
        {"room_persistent", NONE, 0.5, NONE, 0},
        {"room_persistent", NONE, 0.6, NONE, 1},
        {"background_visible", 3, -1, 3, 0},
        {"background_visible", 3, 1, 3, 1},
        {"background_blend", 0, -1, 0, -1},   // read as signed
        {"background_colour", NONE, -1, NONE, 4294967295.0}, // read as unsigned
        {"view_enabled", NONE, 0.9, NONE, 1},
        {"room_width", NONE, 320.5, NONE, 320},
    };
    // Indices outside 0..7 (9 and -1) fall back to background 0. view_xport 2.5 rounds to 2 (ties
    // to even), background_visible turns only positive values on, and background_blend reads -1
    // back signed while background_colour reads it unsigned.
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(c.name, c.index, c.value)) << c.name;
        EXPECT_EQ(Get(c.name, c.readIndex), c.want) << c.name << " := " << c.value;
    }
    // Confirms that the writes reached the room installed in SetUp and were stored as floats.
    EXPECT_EQ(m_Room.m_Backgrounds[0].background_x, 5.0f);
    EXPECT_EQ(m_Room.m_Views[0].view_xview, 10.0f);
}

TEST_F(BuiltinVariableTest, RoomSpeedBelowOneIsRefused)
{
    // Starting from 30 makes the refusal visible: 0.4 rounds to 0 and is refused, leaving 30,
    // while 0.6 rounds to 1 and is accepted.
    m_Room.room_speed = 30;
    // Refused with its own report; the write itself counts as handled so
    // that the interpreter raises no second, fatal error.
    EXPECT_TRUE(Set("room_speed", NONE, 0.4));
    EXPECT_NE(m_Log.text.find("Trying to set the room speed to a value <= 0."), std::string::npos);
    EXPECT_EQ(Get("room_speed"), 30.0);
    EXPECT_TRUE(Set("room_speed", NONE, 0.6));
    EXPECT_EQ(Get("room_speed"), 1.0);
}

TEST_F(BuiltinVariableTest, TransitionKindAlwaysReadsZero)
{
    EXPECT_TRUE(Set("transition_kind", NONE, 3));
    EXPECT_EQ(Get("transition_kind"), 0.0);
    // The logged text is matched exactly, including its trailing newline.
    EXPECT_NE(m_Log.text.find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                              "SV_TransitionKind() .\n"),
              std::string::npos);
}

TEST_F(BuiltinVariableTest, GameStateAndInput)
{
    // Unlike the ties-to-even variables, error_occurred turns 0.5 into 1, so its threshold is 0.5
    // itself.
    EXPECT_TRUE(Set("error_occurred", NONE, 0.4));
    EXPECT_EQ(Get("error_occurred"), 0.0);
    EXPECT_TRUE(Set("error_occurred", NONE, 0.5));
    EXPECT_EQ(Get("error_occurred"), 1.0);
    // Only the first character is kept ('A' is 65), and a two-byte UTF-8 sequence counts as one
    // character with the code point 0xE9.
    EXPECT_TRUE(SetText("keyboard_lastchar", "Ab"));
    EXPECT_EQ(IO_GetLastChar(), 65);
    EXPECT_TRUE(SetText("keyboard_lastchar", "\xc3\xa9"));
    EXPECT_EQ(IO_GetLastChar(), 0xE9);
    Set("score", NONE, 2.5);
    EXPECT_EQ(Get("score"), 2.0);
    Set("health", NONE, 0.25);
    EXPECT_EQ(Get("health"), 0.25);
    Set("show_lives", NONE, 0.5);
    EXPECT_EQ(Get("show_lives"), 0.0);
    // With no instances in the room, both index 0 and index instance_count give noone (-4).
    EXPECT_EQ(Get("instance_id", 0), -4.0); // no instance in the room
    EXPECT_EQ(Get("instance_id", (int32_t)Get("instance_count")), -4.0);
    EXPECT_EQ(Get("webgl_enabled"), 1.0);
}

TEST_F(BuiltinVariableTest, ArgumentSlots)
{
    // Zeroing every slot stops values left by other tests from passing as results.
    for (int i = 0; i < VM_ARGUMENT_SLOTS; ++i) SValue_SetReal(&g_Arguments[i], 0);
    g_ArgumentCount = 2;
    // Index 20 is outside 0..15, so the value lands in slot 0, where argument0 reads it.
    EXPECT_TRUE(Set("argument", 20, 1)); // outside 0..15: slot 0
    EXPECT_EQ(Get("argument0"), 1.0);
    EXPECT_TRUE(Set("argument1", NONE, 7));
    EXPECT_EQ(Get("argument", 1), 7.0);
    EXPECT_EQ(Get("argument_count"), 2.0);
    // Cleared so that a match can only come from the read below; reading index 2 with a count of 2
    // is past the count.
    m_Log.text.clear();
    Get("argument", 2);
    EXPECT_NE(m_Log.text.find("illegal access of argument, argument is not provided to script"), std::string::npos);
}

} // namespace

namespace {

TEST_F(BuiltinVariableTest, ErrorLastSharesTheReportsStorage)
{
    // A long report, then a short text written by a script, then a longer
    // report again: each must fit the block it is written into.
    std::string longText(3000, 'x');
    // The long report, then the short script text, then a longer report test that each write fits
    // whatever block the previous one left in g_ErrorLast.
    Code_Error_Runtime(longText.c_str(), false);
    EXPECT_TRUE(SetText("error_last", "short"));
    SValue v{};
    v.kind = VALUE_REAL;
    ASSERT_TRUE(Variable_GetOnInstance(m_Instance, Slot("error_last"), NONE, &v));
    EXPECT_STREQ(v.str, "short");
    SValue_Free(&v);
    std::string longer(5000, 'y');
    Code_Error_Runtime(longer.c_str(), false);
    // find rather than equality, because the stored report may surround the message with other
    // text.
    EXPECT_NE(std::string(g_ErrorLast).find(longer), std::string::npos); // the report holds the message
    EXPECT_TRUE(SetText("error_last", nullptr));
    // Writing a null string clears the storage entirely; the report that follows must still fill
    // it again.
    EXPECT_EQ(g_ErrorLast, nullptr);
    Code_Error_Runtime("again", false);
    EXPECT_NE(std::string(g_ErrorLast).find("again"), std::string::npos);
}

} // namespace
