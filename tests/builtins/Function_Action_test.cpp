// The action built-ins' error reports and argument rules, called on an
// instance of an empty world: texts that are not nine characters, missing
// objects and sprites, comparisons of different kinds, emitters used
// before they exist, and addresses that are not web or mail addresses.
#include "BuiltinCall.h"

#include "builtins/Register.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/TestWorld.h"

namespace {

class ActionTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitActionFunctions();
        room = TestWorld_Begin();
        Object_Add();
        self = room->AddInstance(100, 50, 0);
    }
    void TearDown() override
    {
        g_ArgumentRelative = false;
        TestWorld_End();
        BuiltinTest::TearDown();
    }
    TestValue As(const char* name, std::vector<TestValue> args) { return CallBuiltin(name, std::move(args), self, self); }
    CRoom* room = nullptr;
    CInstance* self = nullptr;
};

TEST_F(ActionTest, ErrorsNameTheFault)
{
    struct Row {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    };
    const Row rows[] = {
        {"action_move", {S("0001"), R(3)}, "Wrong argument to action_move()."},
        {"action_move", {R(5), R(3)}, "Wrong argument to action_move()."},
        {"action_create_object", {R(7.9), R(0), R(0)}, "Creating instance for non-existing object: 7"},
        {"action_sprite_set", {R(2.9), R(0), R(1)}, "Setting instance to non-existing sprite: 3"},
        {"action_set_sprite", {R(-4), R(1)}, "Setting instance to non-existing sprite: -4"},
        {"action_if_variable", {S("1"), R(1), R(0)}, "Cannot compare arguments."},
        {"action_draw_sprite", {R(40), R(0), R(0), R(0)}, "Trying to draw a non-existing sprite."},
        {"action_snapshot", {S("")}, "Trying to save screen to empty image file name."},
        {"action_webpage", {S("/bin/sh")}, "Failed to open the webpage."},
        {"action_webpage", {S("file:///etc/passwd")}, "Failed to open the webpage."},
        {"action_webpage", {R(1)}, "Failed to open the webpage."},
        {"action_replace_sprite", {R(40), S("a.png"), R(1)}, "Trying to replace non-existing resource."},
    };
    for (const Row& r : rows) {
        As(r.name, r.args);
        EXPECT_TRUE(Reported(r.message)) << r.name << ": " << r.message;
    }
    // Nine zeros: nothing, not even the speed.
    self->speed = 3;
    As("action_move", {S("000000000"), R(8)});
    EXPECT_EQ(self->speed, 3);
    EXPECT_TRUE(NothingReported());
}

TEST_F(ActionTest, EmittersMustBeMadeBeforeTheyEmit)
{
    As("action_partsyst_create", {R(10)});
    As("action_partemit_burst", {R(3), R(0), R(10)});
    EXPECT_TRUE(Reported("The particle emitter must first be created."));
    As("action_partemit_stream", {R(3), R(0), R(10)});
    EXPECT_TRUE(Reported("The particle emitter must first be created."));
    // Ids outside 0..15 do nothing and report nothing.
    As("action_partemit_burst", {R(16), R(0), R(10)});
    EXPECT_TRUE(NothingReported());
}

TEST_F(ActionTest, RelativeMovesAddToThePresentValues)
{
    g_ArgumentRelative = true;
    As("action_move_to", {R(5), R(6)});
    EXPECT_EQ(self->x, 105);
    EXPECT_EQ(self->y, 56);
    self->gravity = 1;
    self->gravity_direction = 270;
    As("action_set_gravity", {R(10), R(0.5)});
    EXPECT_FLOAT_EQ(self->gravity, 1.5f);
    EXPECT_FLOAT_EQ(self->gravity_direction, 280);
    As("action_set_timeline_position", {R(2.5)});
    EXPECT_EQ(self->Extra().timeline_position, 2); // rounded, halves to even
    self->ExtraForWrite().path_position = 0.75f;
    As("action_path_position", {R(0.5)});
    EXPECT_EQ(self->Extra().path_position, 1); // kept within 0..1
    g_ArgumentRelative = false;
    As("action_set_relative", {R(0.5)});
    EXPECT_TRUE(g_ArgumentRelative);
    As("action_set_relative", {R(0.49)});
    EXPECT_FALSE(g_ArgumentRelative);
}

TEST_F(ActionTest, MessagesReachShowMessageAsWritten)
{
    // The message text reaches show_message (registered by the test), which
    // alone turns "#" into line breaks: converted here too, an escaped "#"
    // would become a line break after all.
    static std::string shown;
    Code_Function_Register(
        "show_message",
        [](SValue*, CInstance*, CInstance*, int32_t, SValue* args) { shown = args[0].str ? args[0].str : ""; }, 1, 0);
    struct Row {
        TestValue value;
        const char* text;
    } rows[] = {{S("a#b"), "a#b"}, {S("a\\#b"), "a\\#b"}, {R(3), "3.000000e+000"}, {R(-0.25), "-2.500000e-001"}};
    for (Row& r : rows) {
        EXPECT_EQ(As("action_message", {r.value}).v.val, 1);
        EXPECT_EQ(shown, r.text);
    }
}

} // namespace
