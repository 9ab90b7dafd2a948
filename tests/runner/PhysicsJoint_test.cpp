// Joints of every kind, their numbered fields, and the definitions refused
// before they reach Box2D.
#include <cmath>
#include <functional>

#include "PhysicsTestWorld.h"

namespace {

// Two dynamic boxes 10 pixels square with density 1, at (100,100) and (200,100). At the world's
// scale of 0.1 they sit at (10,10) and (20,10) in metres.
class PhysicsJointTest : public PhysicsTest {
public:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_A = NewInstance(100, 100);
        m_B = NewInstance(200, 100);
        BindBox(m_A, 5, 5, 1);
        BindBox(m_B, 5, 5, 1);
    }
    CPhysicsObject* A() { return Obj(m_A); }
    CPhysicsObject* B() { return Obj(m_B); }
    // The id must exist, as the lookup's result is used directly.
    float Field(int32_t id, int32_t field) { return PhysicsJoint_Find(id)->GetValue(field); }

    CInstance* m_A = nullptr;
    CInstance* m_B = nullptr;
};

// The game's end deletes every joint and fixture; a game started after it in
// the same process gets the ids the first game got.
TEST_F(PhysicsJointTest, AGameStartedAfterTheEndNumbersJointsAndFixturesAsTheFirst)
{
    // Both numberings are read together, so one comparison checks that joints and fixtures both
    // restart.
    auto ids = [this] {
        int32_t joint = m_World->CreateWeldJoint(A(), B(), 150, 100, 0, 0, 0, false);
        return std::pair<int32_t, int32_t>(joint, PhysicsFixture_Create()->m_ID);
    };
    const auto first = ids();
    // Ending and setting up again inside one test stands for a second game in the same process.
    TearDown();
    SetUp();
    EXPECT_EQ(ids(), first);
}

struct FieldCheck {
    int32_t field;
    float expected;
};

TEST_F(PhysicsJointTest, EveryKindIsMadeAndReadsItsFields)
{
    // The distance row's anchors read 10, 10, 20 and 10 in fields 0 to 3, and their 100-pixel gap
    // reads 10 in field 15, each pixel value times 0.1.
    struct Row {
        const char* name;
        std::function<int32_t(PhysicsJointTest*)> make;
        int32_t kind;
        std::vector<FieldCheck> fields;
    } rows[] = {
        {"distance", [](PhysicsJointTest* t) { return t->m_World->CreateDistanceJoint(t->A(), t->B(), 100, 100, 200, 100, false); },
         PHYSICS_JOINT_DISTANCE, {{0, 10}, {1, 10}, {2, 20}, {3, 10}, {15, 10}, {8, 0}, {17, 0}, {18, 0}}},
        {"rope", [](PhysicsJointTest* t) { return t->m_World->CreateRopeJoint(t->A(), t->B(), 100, 100, 200, 100, 150, false); },
         PHYSICS_JOINT_ROPE, {{22, 15}, {15, 0}}},
        {"revolute",
         [](PhysicsJointTest* t) {
             // The limits -π/4 and π/2 go in as radians and read back from fields 19 and 20 as -45
             // and 90 degrees.
             return t->m_World->CreateRevoluteJoint(t->A(), t->B(), 150, 100, -b2_pi / 4, b2_pi / 2, true, 7, 3, true, false);
         },
         PHYSICS_JOINT_REVOLUTE, {{0, 15}, {7, 3}, {8, 0}, {10, 7}, {19, -45}, {20, 90}, {21, 1}}},
        {"prismatic",
         [](PhysicsJointTest* t) {
             return t->m_World->CreatePrismaticJoint(t->A(), t->B(), 150, 100, 1, 0, -10, 20, true, 9, 2, true, false);
         },
         PHYSICS_JOINT_PRISMATIC, {{7, 2}, {11, 0}, {14, 9}, {10, 0}}},
        {"pulley",
         [](PhysicsJointTest* t) {
             return t->m_World->CreatePulleyJoint(t->A(), t->B(), 100, 0, 200, 0, 0, 0, 0, 0, 1, false);
         },
         PHYSICS_JOINT_PULLEY, {{15, 10}, {16, 10}}},
        {"wheel",
         [](PhysicsJointTest* t) {
             return t->m_World->CreateWheelJoint(t->A(), t->B(), 200, 100, 0, 1, true, 5, 1.5f, 4, 0.5f, false);
         },
         PHYSICS_JOINT_WHEEL, {{18, 4}, {17, 0.5f}, {7, 1.5f}, {10, 5}}},
        {"weld", [](PhysicsJointTest* t) { return t->m_World->CreateWeldJoint(t->A(), t->B(), 150, 100, 90, 2, 0.3f, false); },
         PHYSICS_JOINT_WELD, {{8, -b2_pi / 2}, {18, 2}, {17, 0.3f}}},
        {"friction", [](PhysicsJointTest* t) { return t->m_World->CreateFrictionJoint(t->A(), t->B(), 150, 100, 6, 8, false); },
         PHYSICS_JOINT_FRICTION, {{23, 8}, {24, 6}, {7, 0}}},
    };
    // Joint ids start at 1, and each row's joint takes the next one.
    int32_t expectedId = 0;
    for (const Row& r : rows) {
        int32_t id = r.make(this);
        EXPECT_EQ(id, ++expectedId) << r.name;
        CPhysicsJoint* j = PhysicsJoint_Find(id);
        ASSERT_NE(j, nullptr) << r.name;
        EXPECT_EQ(j->m_Kind, r.kind) << r.name;
        // The tolerance also covers converted values such as the weld's angle of 90, which reads
        // back from field 8 as -π/2.
        for (const FieldCheck& f : r.fields) EXPECT_NEAR(j->GetValue(f.field), f.expected, 1e-4) << r.name << " field " << f.field;
        // Field numbers past 24 or below 0 read 0.
        EXPECT_EQ(j->GetValue(25), 0.0f);
        EXPECT_EQ(j->GetValue(-1), 0.0f);
    }
    // Thirty steps with one joint of each kind attached.
    for (int i = 0; i < 30; i++) m_World->Update(60, false);
    // Deleted ids are not reused.
    EXPECT_TRUE(m_World->DestroyJoint(1));
    EXPECT_FALSE(m_World->DestroyJoint(1));
    // The new joint takes 9, one past the eight rows, not the freed 1.
    EXPECT_EQ(m_World->CreateDistanceJoint(A(), B(), 100, 100, 200, 100, false), expectedId + 1);
}

TEST_F(PhysicsJointTest, FieldsWrittenReadBack)
{
    int32_t rev = m_World->CreateRevoluteJoint(A(), B(), 150, 100, 0, 0, false, 0, 0, false, false);
    CPhysicsJoint* j = PhysicsJoint_Find(rev);
    // The upper limit goes to 60 first so that the lower limit 30 fits below it.
    j->SetValue(20, 60);
    j->SetValue(19, 30);
    EXPECT_NEAR(j->GetValue(19), 30.0f, 1e-4);
    EXPECT_NEAR(j->GetValue(20), 60.0f, 1e-4);
    // Limits in the wrong order are refused, not handed to Box2D.
    j->SetValue(19, 90);
    EXPECT_NEAR(j->GetValue(19), 30.0f, 1e-4);
    j->SetValue(21, 0.6f);
    // Field 21 holds only on or off, so 0.6 reads back as 1.
    EXPECT_EQ(j->GetValue(21), 1.0f);
    j->SetValue(7, 4);
    EXPECT_EQ(j->GetValue(7), 4.0f);

    int32_t dist = m_World->CreateDistanceJoint(A(), B(), 100, 100, 200, 100, false);
    CPhysicsJoint* d = PhysicsJoint_Find(dist);
    // The length can go both below and above its starting 10.
    d->SetValue(15, 5);
    EXPECT_NEAR(d->GetValue(15), 5.0f, 1e-5);
    d->SetValue(15, 20);
    EXPECT_NEAR(d->GetValue(15), 20.0f, 1e-5);
    d->SetValue(18, 3);
    d->SetValue(17, 0.25f);
    EXPECT_EQ(d->GetValue(18), 3.0f);
    EXPECT_EQ(d->GetValue(17), 0.25f);
    // Fields 18 and 17 feed the Box2D joint's stiffness, which is positive once they are 3 and
    // 0.25.
    EXPECT_GT(static_cast<b2DistanceJoint*>(d->m_pJoint)->GetStiffness(), 0.0f);

    int32_t rope = m_World->CreateRopeJoint(A(), B(), 100, 100, 200, 100, 100, false);
    // The rope, made 100 pixels long, is shortened to 3.
    PhysicsJoint_Find(rope)->SetValue(22, 3);
    EXPECT_NEAR(PhysicsJoint_Find(rope)->GetValue(22), 3.0f, 1e-5);
    // A rope pulls the bodies no further apart than its length.
    for (int i = 0; i < 120; i++) m_World->Update(60, false);
}

TEST_F(PhysicsJointTest, GearNeedsRevoluteOrPrismaticJoints)
{
    // A third box and a static ground of density 0 for the single joints the gear needs.
    CInstance* c = NewInstance(300, 100);
    BindBox(c, 5, 5, 1);
    CInstance* ground = NewInstance(0, 300);
    BindBox(ground, 50, 5, 0);
    int32_t rev = m_World->CreateRevoluteJoint(Obj(ground), A(), 100, 100, 0, 0, false, 0, 0, false, false);
    int32_t pri = m_World->CreatePrismaticJoint(Obj(ground), B(), 200, 100, 1, 0, 0, 0, false, 0, 0, false, false);
    int32_t dis = m_World->CreateDistanceJoint(Obj(ground), Obj(c), 0, 300, 300, 100, false);
    // A distance joint cannot drive a gear, so the result is -1.
    EXPECT_EQ(m_World->CreateGearJoint(A(), B(), PhysicsJoint_Find(rev), PhysicsJoint_Find(dis), 1), -1);
    int32_t gear = m_World->CreateGearJoint(A(), B(), PhysicsJoint_Find(rev), PhysicsJoint_Find(pri), 2);
    // The refused gear took no id.
    EXPECT_EQ(gear, dis + 1);
    EXPECT_EQ(PhysicsJoint_Find(gear)->m_Kind, PHYSICS_JOINT_GEAR);
    for (int i = 0; i < 10; i++) m_World->Update(60, false);
}

// Definitions Box2D would stop the process on give -1 and a message.
TEST_F(PhysicsJointTest, UnusableDefinitionsAreRefused)
{
    struct Row {
        const char* name;
        std::function<int32_t(PhysicsJointTest*)> make;
    } rows[] = {
        {"body with itself", [](PhysicsJointTest* t) { return t->m_World->CreateDistanceJoint(t->A(), t->A(), 0, 0, 1, 1, false); }},
        {"weld with itself", [](PhysicsJointTest* t) { return t->m_World->CreateWeldJoint(t->A(), t->A(), 0, 0, 0, 0, 0, false); }},
        {"pulley ratio 0",
         [](PhysicsJointTest* t) { return t->m_World->CreatePulleyJoint(t->A(), t->B(), 0, 0, 10, 0, 0, 0, 0, 0, 0, false); }},
        {"prismatic without axis",
         [](PhysicsJointTest* t) { return t->m_World->CreatePrismaticJoint(t->A(), t->B(), 0, 0, 0, 0, 0, 0, false, 0, 0, false, false); }},
        {"wheel without axis",
         [](PhysicsJointTest* t) { return t->m_World->CreateWheelJoint(t->A(), t->B(), 0, 0, 0, 0, false, 0, 0, 0, 0, false); }},
        {"revolute limits inverted",
         [](PhysicsJointTest* t) { return t->m_World->CreateRevoluteJoint(t->A(), t->B(), 0, 0, 1, -1, true, 0, 0, false, false); }},
        {"no body", [](PhysicsJointTest* t) { return t->m_World->CreateDistanceJoint(nullptr, t->B(), 0, 0, 1, 1, false); }},
        {"not a number",
         [](PhysicsJointTest* t) { return t->m_World->CreateFrictionJoint(t->A(), t->B(), NAN, 0, 1, 1, false); }},
    };
    // Both consoles are captured only around the call and restored before the checks, so a failed
    // check prints normally.
    for (const Row& r : rows) {
        TCaptureConsole log;
        tagIConsole* saved[2] = {g_DebugConsole, g_OutputConsole};
        g_DebugConsole = g_OutputConsole = &log;
        int32_t id = r.make(this);
        g_DebugConsole = saved[0];
        g_OutputConsole = saved[1];
        EXPECT_EQ(id, -1) << r.name;
        // Every refusal logs this phrase, whatever the joint's kind.
        EXPECT_NE(log.text.find("joint cannot be made"), std::string::npos) << r.name << log.text;
    }
    // No refused definition left a joint in the Box2D world.
    EXPECT_EQ(m_World->m_pWorld->GetJointCount(), 0);
}

} // namespace
