// The physics built-ins and the phy_* variables, called as scripts call
// them: by name through the built-in table, with a calling instance.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/PhysicsTestWorld.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "builtins/physics/Function_Physics.h"
#include "physics/PhysicsDebugRender.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

// The phy_* variable accessors.
#define FW_PHYSICS_VARIABLE(name, text)                                                              \
    bool GV_##name(CInstance*, int32_t, SValue*);                                                    \
    bool SV_##name(CInstance*, int32_t, const SValue*);
#include "builtins/physics/Variable_Physics.inc"
#undef FW_PHYSICS_VARIABLE

namespace {

// Runs each physics built-in through the same by-name table a script call goes through, with both
// consoles redirected into m_Log so that reports can be checked as text.
class PhysicsBuiltinTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the consoles are swapped and the physics functions
        // registered; TearDown undoes these steps in the reverse order.
        PhysicsTest::SetUp();
        m_Saved[0] = g_DebugConsole;
        m_Saved[1] = g_OutputConsole;
        // Both consoles point at the same capture, so a report sent to either lands in m_Log.text;
        // m_Saved keeps the previous pair for TearDown to put back.
        g_DebugConsole = g_OutputConsole = &m_Log;
        InitPhysicsFunctions();
    }
    void TearDown() override
    {
        // The registered functions are freed before the consoles are restored and the base fixture
        // torn down, so each test starts from a table that InitPhysicsFunctions fills afresh.
        Code_Function_FreeAll();
        g_DebugConsole = m_Saved[0];
        g_OutputConsole = m_Saved[1];
        PhysicsTest::TearDown();
    }
    double Call(CInstance* self, const char* name, std::vector<double> args, CInstance* other = nullptr)
    {
        // self and other are passed as the two instances of the call, and the built-in's result
        // comes back as a double.
        return CallBuiltinAs(name, self, args, other);
    }
    bool Reported(const char* text)
    {
        // The log is cleared after each search, so one report is matched once and the next
        // Reported call sees only text written after this one.
        bool found = m_Log.text.find(text) != std::string::npos;
        m_Log.text.clear();
        return found;
    }
    // A dynamic box bound through the built-ins; the fixture id.
    CInstance* BoxInstance(float x, float y, double density)
    {
        CInstance* inst = NewInstance(x, y);
        double f = Call(inst, "physics_fixture_create", {});
        // A box of half-size 8 by 8 pixels, which the tests below treat as a 1.6 m square; that
        // fits 0.1 m per pixel, since 16 px x 0.1 = 1.6 m.
        Call(inst, "physics_fixture_set_box_shape", {f, 8, 8});
        // A density of 0 makes the body static, which the wall in VariablesConvertToRoomUnits
        // relies on.
        Call(inst, "physics_fixture_set_density", {f, density});
        EXPECT_EQ(Call(inst, "physics_fixture_bind", {f, -1}), 0);
        // The fixture definition is deleted once it is bound, and the tests go on using
        // Obj(inst)->m_pBody afterwards.
        Call(inst, "physics_fixture_delete", {f});
        return inst;
    }

    // Captured console text; Reported empties it after each check.
    TCaptureConsole m_Log;
    // The debug and output consoles that were in place before SetUp, in that order.
    tagIConsole* m_Saved[2] = {};
};

TEST_F(PhysicsBuiltinTest, FixturesAreBuiltAndBound)
{
    double f = Call(nullptr, "physics_fixture_create", {});
    // The first fixture made here gets id 1, which is the id the PhysicsFixture_Find calls below
    // use.
    EXPECT_EQ(f, 1);
    // 65537 is 65536 + 1, too big for the 16-bit groupIndex; the check below expects the 1 that is
    // left once the high part is cut off.
    Call(nullptr, "physics_fixture_set_collision_group", {f, 65537});
    EXPECT_EQ(PhysicsFixture_Find(1)->m_Def.filter.groupIndex, 1);
    // Fixture 99 was never created, so the setter reports instead of changing anything.
    Call(nullptr, "physics_fixture_set_density", {99, 1});
    EXPECT_TRUE(Reported("The physics fixture does not exist"));
    // No live instance: nothing bound.
    Call(nullptr, "physics_fixture_set_circle_shape", {f, 10});
    // A radius of 10 room pixels becomes 1.0 in the shape, the same 0.1 factor that the box sizes
    // show.
    EXPECT_NEAR(PhysicsFixture_Find(1)->m_pShape->m_radius, 1.0f, 1e-6);
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {f, -3}), -1);
    Call(nullptr, "physics_fixture_set_polygon_shape", {f});
    Call(nullptr, "physics_fixture_add_point", {f, 0, 0});
    Call(nullptr, "physics_fixture_add_point", {f, 10, 10});
    Call(nullptr, "physics_fixture_add_point", {f, 10, 0});
    // The three points (0,0), (10,10) and (10,0) draw the refusal message, and its exact wording
    // is matched.
    EXPECT_TRUE(Reported("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"));
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {42, -3}), -1);
    EXPECT_TRUE(Reported("The physics fixture does not exist"));
    // An instance id that names nothing gives -1 and a report ending in " is not valid.".
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {f, 123456}), -1);
    EXPECT_TRUE(Reported("  is not valid."));
}

TEST_F(PhysicsBuiltinTest, BodyBuiltinsNeedABody)
{
    CInstance* plain = NewInstance(0, 0);
    // An instance with no body gets -1 and a report from the body built-ins instead of a value.
    EXPECT_EQ(Call(plain, "physics_get_friction", {0}), -1);
    EXPECT_TRUE(Reported("The instance does not have an associated physics representation"));
    CInstance* inst = BoxInstance(100, 100, 1);
    // Fixture 0 of the box has the default friction 0.2; index 7, where there is no fixture, reads
    // as 0.
    EXPECT_NEAR(Call(inst, "physics_get_friction", {0}), 0.2, 1e-6);
    EXPECT_EQ(Call(inst, "physics_get_friction", {7}), 0);
    Call(inst, "physics_set_density", {0, 2});
    EXPECT_NEAR(Call(inst, "physics_get_density", {0}), 2, 1e-6);
    // Mass of a 1.6 m box at density 2.
    EXPECT_NEAR(Obj(inst)->m_pBody->GetMass(), 2 * 1.6 * 1.6, 1e-4);
    // The call passes a point (100, 100) and an impulse (0, -5.12); 5.12 over the mass 2 x 1.6 x
    // 1.6 = 5.12 gives a velocity change of exactly -1 m/s.
    Call(inst, "physics_apply_impulse", {100, 100, 0, -5.12});
    EXPECT_NEAR(Obj(inst)->m_pBody->GetLinearVelocity().y, -1.0, 1e-5);
    // Mass data Box2D cannot use is refused.
    Call(inst, "physics_mass_properties", {1, 100, 0, 0.5});
    EXPECT_TRUE(Reported("mass properties cannot be used"));
    // The refused call leaves the mass at the 5.12 that density 2 set.
    EXPECT_NEAR(Obj(inst)->m_pBody->GetMass(), 2 * 1.6 * 1.6, 1e-4);
    // Testing at the box's own position, 100, 100, finds it and returns 1.
    EXPECT_EQ(Call(inst, "physics_test_overlap", {100, 100, 0, -1}), 1);
    // The first removal succeeds and returns 1; the same call again finds nothing to remove and
    // returns 0.
    EXPECT_EQ(Call(inst, "physics_remove_fixture", {-1, 0}), 1);
    EXPECT_EQ(Call(inst, "physics_remove_fixture", {-1, 0}), 0);
}

TEST_F(PhysicsBuiltinTest, WorldBuiltins)
{
    CInstance* inst = BoxInstance(100, 100, 1);
    // room_speed is set before the world is made because physics_world_create copies it into
    // m_UpdateSpeed.
    m_Room->room_speed = 30;
    // Creating the world again with scale 0.05 replaces the scale, and the instance keeps the body
    // it already has.
    Call(nullptr, "physics_world_create", {0.05});
    EXPECT_EQ(m_World->m_Scale, 0.05f);
    EXPECT_EQ(m_World->m_UpdateSpeed, 30);
    EXPECT_NE(Obj(inst), nullptr);
    Call(nullptr, "physics_world_gravity", {0, 20});
    EXPECT_EQ(m_World->m_pWorld->GetGravity().y, 20.0f);
    // Iterations are truncated, so 4.5 becomes 4.
    Call(nullptr, "physics_world_update_iterations", {4.5});
    EXPECT_EQ(m_World->m_Iterations, 4);
    // 0.6 counts as true for the pause flag.
    Call(nullptr, "physics_pause_enable", {0.6});
    EXPECT_TRUE(m_World->m_Paused);
    // With the room's world pointer cleared, the world built-ins report instead of acting, and the
    // report from pause_enable begins with the function's name.
    m_Room->m_pPhysicsWorld = nullptr;
    Call(nullptr, "physics_pause_enable", {0});
    EXPECT_TRUE(Reported("physics_pause_enable() The current room does not have a physics world representation"));
    Call(nullptr, "physics_world_gravity", {0, 1});
    EXPECT_TRUE(Reported("The current room does not have a physics world representation"));
    // The world is put back so that the base TearDown finds it.
    m_Room->m_pPhysicsWorld = m_World;
}

TEST_F(PhysicsBuiltinTest, JointBuiltinsFindTheirInstances)
{
    CInstance* a = BoxInstance(100, 100, 1);
    CInstance* b = BoxInstance(150, 100, 1);
    // Here -1 and -2 resolve to the caller a and the other instance b passed as the last Call
    // argument; the anchor 125,100 lies halfway between the two boxes.
    double j = Call(a, "physics_joint_revolute_create", {-1, -2, 125, 100, -30, 45, 1, 0, 0, 0, 0}, b);
    EXPECT_EQ(j, 1);
    // Value kinds 19 and 20 read back the -30 and 45 given at creation.
    EXPECT_NEAR(Call(nullptr, "physics_joint_get_value", {j, 19}), -30, 1e-4);
    EXPECT_NEAR(Call(nullptr, "physics_joint_get_value", {j, 20}), 45, 1e-4);
    // A missing joint reads as 0, with a report.
    EXPECT_EQ(Call(nullptr, "physics_joint_get_value", {99, 0}), 0);
    EXPECT_TRUE(Reported("A joint does not exist"));
    // An object with no instances: passing its index where an instance is wanted reports that no
    // instance was found.
    const int32_t empty = NewObject();
    EXPECT_EQ(Call(a, "physics_joint_distance_create", {-1, (double)empty, 0, 0, 0, 0, 0}), -1);
    EXPECT_TRUE(Reported(("Unable to find instance: " + std::to_string(empty)).c_str()));
    // Giving the object one instance, which has no body, moves the failure on to the next check.
    CInstance* plain = NewInstance(0, 0, empty);
    EXPECT_EQ(Call(a, "physics_joint_distance_create", {-1, (double)plain->id, 0, 0, 0, 0, 0}), -1);
    EXPECT_TRUE(Reported("physics_joint_distance_create: An instance does not have an associated physics representation"));
    // A prismatic joint between the same pair; the gear joint built from it and the revolute joint
    // takes the next id, p + 1.
    double p = Call(a, "physics_joint_prismatic_create", {-1, (double)b->id, 125, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Call(a, "physics_joint_gear_create", {-1, (double)b->id, j, p, 1}), p + 1);
    Call(nullptr, "physics_joint_delete", {j});
    EXPECT_EQ(PhysicsJoint_Find((int32_t)j), nullptr);
}

TEST_F(PhysicsBuiltinTest, VariablesConvertToRoomUnits)
{
    // 30 is the steps per second that the speed variables divide by.
    m_Room->room_speed = 30;
    CInstance* inst = BoxInstance(100, 100, 1);
    CInstance* plain = NewInstance(0, 0);
    SValue v{};
    // The getters return false for an instance without a body.
    EXPECT_FALSE(GV_PhyMass(plain, 0, &v));
    EXPECT_FALSE(GV_PhyPositionX(plain, 0, &v));
    // 3 m/s in Box2D units.
    Obj(inst)->m_pBody->SetLinearVelocity(b2Vec2(3, 0));
    ASSERT_TRUE(GV_PhyLinearVelocityX(inst, 0, &v));
    // 3 m/s at 0.1 m per pixel is 30 pixels per second.
    EXPECT_NEAR(v.val, 30, 1e-4);
    ASSERT_TRUE(GV_PhySpeedX(inst, 0, &v));
    // 30 pixels per second at room_speed 30 is 1 pixel per step.
    EXPECT_NEAR(v.val, 1, 1e-5);
    SValue in{};
    SValue_SetReal(&in, 2);
    // The setter works the other way: 2 px per step x 30 steps x 0.1 m = 6 m/s.
    ASSERT_TRUE(SV_PhySpeedX(inst, 0, &in));
    EXPECT_NEAR(Obj(inst)->m_pBody->GetLinearVelocity().x, 6, 1e-5);
    SValue_SetReal(&in, 0.5);
    Obj(inst)->m_pBody->SetBullet(true);
    // 0.5 is not above the threshold, so the bullet flag set just before is cleared; 0.51 sets it
    // again.
    SV_PhyBullet(inst, 0, &in);
    EXPECT_FALSE(Obj(inst)->m_pBody->IsBullet());
    SValue_SetReal(&in, 0.51);
    SV_PhyBullet(inst, 0, &in);
    EXPECT_TRUE(Obj(inst)->m_pBody->IsBullet());
    SValue_SetReal(&in, 90);
    SV_PhyRotation(inst, 0, &in);
    // 90 written through the setter reads back as 90.
    ASSERT_TRUE(GV_PhyRotation(inst, 0, &v));
    EXPECT_NEAR(v.val, 90, 1e-4);
    SValue_SetReal(&in, 250);
    SV_PhyPositionX(inst, 0, &in);
    ASSERT_TRUE(GV_PhyPositionX(inst, 0, &v));
    EXPECT_NEAR(v.val, 250, 1e-3);
    // No step has run, so there are no contacts: the count of collision points is 0 and the
    // per-point getter fails.
    ASSERT_TRUE(GV_PhyCollisionPoints(inst, 0, &v));
    EXPECT_EQ(v.val, 0);
    EXPECT_FALSE(GV_PhyCollisionX(inst, 0, &v));
    // A static body given a velocity turns kinematic; zero leaves it static.
    CInstance* wall = BoxInstance(300, 300, 0);
    SValue_SetReal(&in, 0);
    SV_PhyLinearVelocityX(wall, 0, &in);
    EXPECT_EQ(Obj(wall)->m_pBody->GetType(), b2_staticBody);
    SValue_SetReal(&in, 90);
    // Setting an angular velocity also leaves the wall static; only the non-zero linear velocity
    // below changes its type.
    SV_PhyAngularVelocity(wall, 0, &in);
    EXPECT_EQ(Obj(wall)->m_pBody->GetType(), b2_staticBody);
    SValue_SetReal(&in, 10);
    SV_PhyLinearVelocityX(wall, 0, &in);
    EXPECT_EQ(Obj(wall)->m_pBody->GetType(), b2_kinematicBody);
}

// The debug views draw through the sink; the flags are cleared afterwards.
std::vector<std::string> s_Drawn;
// Each sink appends a name for what it was asked to draw, and a colour entry carries its value.
void SinkColour(uint32_t c) { s_Drawn.push_back("colour " + std::to_string(c)); }
void SinkLine(float, float, float, float) { s_Drawn.push_back("line"); }
void SinkTriangle(float, float, float, float, float, float, bool) { s_Drawn.push_back("triangle"); }
// Filled ellipses are logged as disc and outlines as ellipse.
void SinkEllipse(float, float, float, float, bool outline) { s_Drawn.push_back(outline ? "ellipse" : "disc"); }

TEST_F(PhysicsBuiltinTest, DebugDrawingDrawsWhatTheFlagsAsk)
{
    // Routes all debug drawing into s_Drawn through these four functions.
    g_PhysicsDrawSink = {SinkColour, SinkLine, SinkTriangle, SinkEllipse};
    CInstance* a = BoxInstance(100, 100, 1);
    CInstance* b = BoxInstance(200, 100, 1);
    // A distance joint between the two boxes gives the views of joints something to draw.
    Call(a, "physics_joint_distance_create", {-1, (double)b->id, 100, 100, 200, 100, 0});
    struct Row {
        int32_t flags;
        const char* expect; // an entry that must be drawn, or null for nothing
    } rows[] = {{1, "triangle"}, {2, "line"}, {4, "line"}, {8, "line"}, {16, nullptr}, {32, nullptr}};
    for (const Row& r : rows) {
        s_Drawn.clear();
        Call(nullptr, "physics_world_draw_debug", {(double)r.flags});
        if (r.expect) {
            EXPECT_NE(std::find(s_Drawn.begin(), s_Drawn.end(), r.expect), s_Drawn.end()) << r.flags;
        } else {
            EXPECT_TRUE(s_Drawn.empty()) << r.flags;
        }
        // Among these rows, triangles appear only for flag 1.
        if (r.flags != 1) {
            EXPECT_EQ(std::find(s_Drawn.begin(), s_Drawn.end(), "triangle"), s_Drawn.end()) << r.flags;
        }
        // After every call the debug renderer's flags are back to 0.
        EXPECT_EQ(m_World->m_pDebugRender->GetFlags(), 0u);
    }
    // Channels scale by 255 and round: 0.5 gives 127.5, which becomes 128, and 0.9 gives 229.5,
    // which becomes 230.
    EXPECT_EQ(Physics_ColourFromB2(b2Color(0.5f, 0.9f, 0.5f)), Physics_MakeColour(128, 230, 128));
    EXPECT_EQ(Physics_ColourFromB2(b2Color(1, 0, 0)), 0u);
    s_Drawn.clear();
    Call(a, "physics_draw_debug", {});
    // Four box sides and the distance joint's line.
    EXPECT_EQ(s_Drawn.size(), 5u);
    s_Drawn.clear();
    // An instance without a body draws nothing.
    Call(NewInstance(0, 0), "physics_draw_debug", {});
    EXPECT_TRUE(s_Drawn.empty());
}

// The fixture setters read numbers of every kind and take anything else as
// 0, without a report; a flag is true above 0.5, a group is rounded.
TEST_F(PhysicsBuiltinTest, FixtureArgumentsOfEveryKindAreReadSilently)
{
    const double f = Call(nullptr, "physics_fixture_create", {});
    // Calls a handler straight from the table with two raw arguments, the fixture id and a value
    // of any kind, so strings and integer kinds reach the setter, which the double-only Call
    // cannot do.
    auto set = [&](const char* name, const TestValue& value) {
        const int32_t id = Code_Function_Find(name);
        ASSERT_GE(id, 0) << name;
        // g_CurrentBuiltin is set to the record before its handler runs.
        g_CurrentBuiltin = &g_BuiltinFunctions.records[id];
        SValue args[2] = {R(f).v, value.v};
        TestValue result(0.0);
        g_BuiltinFunctions.records[id].handler(&result.v, nullptr, nullptr, 2, args);
    };
    // Each case gives the density, sensor flag and group that a value must produce: 0.5 rounds to
    // group 0 and 1.5 to group 2, so halves go to the even neighbour, and the string "1" gives 0
    // in all three.
    struct Case {
        TestValue value;
        float density;
        bool flag;
        int16_t group;
    } cases[] = {
        {R(0.5), 0.5f, false, 0},
        {R(1.5), 1.5f, true, 2},
        {I64(2), 2.0f, true, 2},
        {I32(-3), -3.0f, false, -3},
        {S("1"), 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        set("physics_fixture_set_density", c.value);
        set("physics_fixture_set_sensor", c.value);
        set("physics_fixture_set_collision_group", c.value);
        const CPhysicsFixture* fixture = PhysicsFixture_Find((int32_t)f);
        ASSERT_NE(fixture, nullptr);
        EXPECT_FLOAT_EQ(fixture->m_Def.density, c.density);
        EXPECT_EQ(fixture->m_Def.isSensor, c.flag) << c.density;
        EXPECT_EQ(fixture->m_Def.filter.groupIndex, c.group) << c.density;
        // No case, the string included, writes to the log.
        EXPECT_TRUE(m_Log.text.empty()) << m_Log.text;
    }
}

} // namespace
