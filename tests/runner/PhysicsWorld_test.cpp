// The world's step, fixtures of every shape, refusals of shapes Box2D
// cannot use, collision categories and the contact records of a step.
#include <cmath>
#include <string>
#include <utility>

#include "PhysicsTestWorld.h"
#include "base/MemoryManager.h"
#include "physics/PhysicsHost.h"
#include "runner/world/Object_Class.h"

namespace {

// Box2D integrates velocity first, then position (semi-implicit Euler); with
// no damping a body dropped from rest follows these sums exactly.
struct FallCase {
    // Set on m_World before stepping.
    int32_t updateSpeed;
    // Passed to every Update call.
    int32_t roomSpeed;
    std::vector<float> subSteps; // the step times one game step makes
};

// The collision table holds one pair: only these two objects collide.
void CollideOnly(int32_t a, int32_t b)
{
    // The table becomes one pair of object indexes with their objects, and the count and capacity
    // both become 1.
    g_CollisionPairs = (SCollisionPair*)MemoryManager_Alloc(sizeof(SCollisionPair) * 1);
    g_CollisionPairs[0] = {a, b, Object_FindByIndex(a), Object_FindByIndex(b)};
    g_CollisionPairCount = g_CollisionPairCapacity = 1;
}

// A static floor (top at y 195) and a box of the given object touching it,
// partners of each other.
std::pair<CInstance*, CInstance*> BoxOnFloor(PhysicsTest& test, int32_t boxObject)
{
    // The static floor, half size 100 by 5 at y 200, spans y 195 to 205. The box, half size 5 at y
    // 190, spans 185 to 195 and so touches it.
    const int32_t floor = test.NewObject();
    CollideOnly(boxObject, floor);
    CInstance* ground = test.NewInstance(100, 200, floor);
    test.BindBox(ground, 100, 5, 0);
    CInstance* box = test.NewInstance(100, 190, boxObject);
    test.BindBox(box, 5, 5, 1);
    return {ground, box};
}

class PhysicsFallTest : public PhysicsTest, public testing::WithParamInterface<FallCase> {};

TEST_P(PhysicsFallTest, ABodyFallsAsTheSubStepsIntegrate)
{
    const FallCase& c = GetParam();
    m_World->m_UpdateSpeed = c.updateSpeed;
    CInstance* inst = NewInstance(100, 50);
    ASSERT_EQ(BindBox(inst, 4, 4, 1.0f), 0);
    // The body starts at 50 pixels, which is 5 metres at scale 0.1. Each sub-step adds gravity 10
    // times dt to v, then v times dt to y. For Update60Room60, one game step gives v = 1/6, about
    // 0.1667, and y about 5.00278.
    double v = 0, y = 50 * 0.1;
    for (int step = 0; step < 5; step++) {
        m_World->Update(c.roomSpeed, false);
        for (float dt : c.subSteps) {
            v += 10.0 * dt;
            y += v * dt;
        }
    }
    b2Body* body = Obj(inst)->m_pBody;
    EXPECT_NEAR(body->GetLinearVelocity().y, v, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, y, 1e-4);
    // The instance follows its body in pixels.
    EXPECT_NEAR(inst->y, y / 0.1, 1e-2);
    EXPECT_FLOAT_EQ(inst->x, 100.0f);
}

// Room speed 30 makes two 1/60 steps per game step, and 50 makes 1.2 steps' worth: one full step
// and one of 0.2/60. Update speed 30 at room 60 still makes one 1/60 step.
INSTANTIATE_TEST_SUITE_P(SubSteps, PhysicsFallTest,
                         testing::Values(FallCase{60, 60, {1.0f / 60}}, FallCase{60, 30, {1.0f / 60, 1.0f / 60}},
                                         FallCase{60, 50, {1.0f / 60, 0.2f / 60}}, FallCase{30, 60, {1.0f / 60}}),
                         [](const testing::TestParamInfo<FallCase>& info) {
                             // Names such as Update60Room50 keep the four cases apart.
                             return "Update" + std::to_string(info.param.updateSpeed) + "Room" +
                                    std::to_string(info.param.roomSpeed);
                         });

TEST_F(PhysicsTest, PausedOrStoppedWorldsDoNotMove)
{
    CInstance* inst = NewInstance(100, 50);
    BindBox(inst, 4, 4, 1.0f);
    // A paused world makes no step, so the body stays at 5 metres.
    m_World->m_Paused = true;
    m_World->Update(60, false);
    EXPECT_FLOAT_EQ(Obj(inst)->m_pBody->GetPosition().y, 5.0f);
    m_World->m_Paused = false;
    // A room speed of 0 makes no step either.
    m_World->Update(0, false);
    EXPECT_FLOAT_EQ(Obj(inst)->m_pBody->GetPosition().y, 5.0f);
}

TEST_F(PhysicsTest, BodyTypeComesFromDensityAndKinematicFlag)
{
    struct Row {
        float density;
        bool kinematic;
        b2BodyType type;
    } rows[] = {{0, true, b2_kinematicBody}, {0.5f, true, b2_dynamicBody}, {0, false, b2_staticBody}};
    // Density above 0 makes the body dynamic even with the kinematic flag set. Density 0 gives a
    // kinematic body with the flag and a static one without.
    for (const Row& r : rows) {
        CInstance* inst = NewInstance(10, 10);
        CPhysicsFixture* f = PhysicsFixture_Create();
        f->SetCircleShape(1.0f);
        f->m_Def.density = r.density;
        f->m_Kinematic = r.kinematic;
        ASSERT_EQ(m_World->BindFixture(f, inst, 0, 0), 0);
        EXPECT_EQ(Obj(inst)->m_pBody->GetType(), r.type) << r.density << " " << r.kinematic;
    }
    // A second fixture of another density keeps the body's type; bind ids count on.
    CInstance* inst = NewInstance(10, 10);
    // The first fixture decides the type: density 0 makes the body static, and the second
    // fixture's density 3 changes nothing.
    EXPECT_EQ(BindBox(inst, 2, 2, 0.0f), 0);
    EXPECT_EQ(BindBox(inst, 2, 2, 3.0f), 1);
    EXPECT_EQ(Obj(inst)->m_pBody->GetType(), b2_staticBody);
    // Bind ids are not given out again: after removing 0, the next bind takes 2.
    EXPECT_TRUE(Obj(inst)->RemoveFixture(0));
    EXPECT_FALSE(Obj(inst)->RemoveFixture(0));
    EXPECT_EQ(BindBox(inst, 2, 2, 3.0f), 2);
}

TEST_F(PhysicsTest, BindOffsetIsRotatedByTheInstanceAngle)
{
    CInstance* inst = NewInstance(100, 200);
    // At 90 degrees the offset (10,0) turns to (0,10), so the body lies at (100,210) pixels, which
    // is (10,21) metres.
    inst->image_angle = 90;
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(0.5f);
    f->m_Def.density = 1;
    ASSERT_EQ(m_World->BindFixture(f, inst, 10, 0), 0);
    const b2Vec2 p = Obj(inst)->m_pBody->GetPosition();
    EXPECT_NEAR(p.x, 10.0f, 1e-5);
    EXPECT_NEAR(p.y, 21.0f, 1e-5);
    // Written back, the instance keeps its place and angle.
    m_World->m_Paused = false;
    // Writing back takes the offset out again, so the instance keeps its place and angle.
    m_World->WriteBackInstances();
    EXPECT_NEAR(inst->x, 100.0f, 1e-3);
    EXPECT_NEAR(inst->y, 200.0f, 1e-3);
    EXPECT_NEAR(inst->image_angle, 90.0f, 1e-4);
}

// Every kind of shape binds; each shape Box2D would stop the process on is
// refused with a message and binds nothing.
TEST_F(PhysicsTest, ShapesOfEveryKindBindAndUnusableOnesAreRefused)
{
    // Each row shapes one fixture and says whether it may bind and which Box2D type the bound
    // fixture has.
    struct Row {
        const char* name;
        void (*make)(CPhysicsFixture*);
        bool binds;
        b2Shape::Type type;
    } rows[] = {
        {"circle", [](CPhysicsFixture* f) { f->SetCircleShape(1); }, true, b2Shape::e_circle},
        {"box", [](CPhysicsFixture* f) { f->SetBoxShape(1, 2); }, true, b2Shape::e_polygon},
        {"edge", [](CPhysicsFixture* f) { f->SetEdgeShape(0, 0, 3, 0); }, true, b2Shape::e_edge},
        {"polygon",
         [](CPhysicsFixture* f) {
             f->SetPolygonShape();
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
             f->AddPoint(1, 1);
         },
         true, b2Shape::e_polygon},
        {"chain",
         [](CPhysicsFixture* f) {
             f->SetChainShape(false);
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
         },
         true, b2Shape::e_chain},
        {"loop",
         [](CPhysicsFixture* f) {
             f->SetChainShape(true);
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
             f->AddPoint(1, 1);
         },
         true, b2Shape::e_chain},
        {"zero circle", [](CPhysicsFixture* f) { f->SetCircleShape(0); }, false, b2Shape::e_circle},
        {"negative circle", [](CPhysicsFixture* f) { f->SetCircleShape(-2); }, false, b2Shape::e_circle},
        {"flat box", [](CPhysicsFixture* f) { f->SetBoxShape(1, 0); }, false, b2Shape::e_polygon},
        {"point edge", [](CPhysicsFixture* f) { f->SetEdgeShape(1, 1, 1, 1); }, false, b2Shape::e_edge},
        {"welded polygon",
         [](CPhysicsFixture* f) {
             f->SetPolygonShape();
             f->AddPoint(0, 0);
             f->AddPoint(0.001f, 0);
             f->AddPoint(0.001f, 0.001f);
         },
         false, b2Shape::e_polygon},
        {"one-point chain",
         [](CPhysicsFixture* f) {
             f->SetChainShape(false);
             f->AddPoint(0, 0);
         },
         false, b2Shape::e_chain},
        {"two-point loop",
         [](CPhysicsFixture* f) {
             f->SetChainShape(true);
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
         },
         false, b2Shape::e_chain},
        {"chain with a repeated point",
         [](CPhysicsFixture* f) {
             f->SetChainShape(false);
             f->AddPoint(0, 0);
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
         },
         false, b2Shape::e_chain},
        {"empty box of a polygon", [](CPhysicsFixture* f) { f->SetPolygonShape(); }, false, b2Shape::e_polygon},
    };
    // Each row gets its own instance and fixture, with both consoles captured only while binding.
    for (const Row& r : rows) {
        TCaptureConsole log;
        tagIConsole* saved[2] = {g_DebugConsole, g_OutputConsole};
        g_DebugConsole = g_OutputConsole = &log;
        CInstance* inst = NewInstance(50, 50);
        CPhysicsFixture* f = PhysicsFixture_Create();
        r.make(f);
        f->m_Def.density = 1;
        int32_t id = m_World->BindFixture(f, inst, 0, 0);
        g_DebugConsole = saved[0];
        g_OutputConsole = saved[1];
        if (r.binds) {
            EXPECT_EQ(id, 0) << r.name << log.text;
            ASSERT_NE(Obj(inst), nullptr) << r.name;
            EXPECT_EQ(Obj(inst)->m_pBody->GetFixtureList()->GetType(), r.type) << r.name;
        } else {
            EXPECT_EQ(id, -1) << r.name;
            // A refused shape leaves the instance without any physics body.
            EXPECT_EQ(inst->Extra().m_pPhysicsBody, nullptr) << r.name;
            EXPECT_NE(log.text, "") << r.name;
        }
    }
    // The world still steps after all the refusals.
    m_World->Update(60, false);
}

TEST_F(PhysicsTest, PolygonPointsMustRunClockwiseOnScreen)
{
    CPhysicsFixture* f = PhysicsFixture_Create();
    // A new fixture starts with friction 0.2, density 0, category bit 1 and mask 0xFFFF.
    EXPECT_EQ(f->m_Def.friction, 0.2f);
    EXPECT_EQ(f->m_Def.density, 0.0f);
    EXPECT_EQ(f->m_CategoryBits, 1u);
    EXPECT_EQ(f->m_MaskBits, 0xFFFFu);
    f->SetPolygonShape();
    // Screen y grows downward, so (0,0), (10,0), (10,10) runs clockwise there and every point is
    // taken.
    EXPECT_TRUE(f->AddPoint(0, 0));
    EXPECT_TRUE(f->AddPoint(10, 0));
    EXPECT_TRUE(f->AddPoint(10, 10));
    CPhysicsFixture* g = PhysicsFixture_Create();
    EXPECT_EQ(g->m_ID, f->m_ID + 1);
    g->SetPolygonShape();
    TCaptureConsole log;
    tagIConsole* saved[2] = {g_DebugConsole, g_OutputConsole};
    g_DebugConsole = g_OutputConsole = &log;
    EXPECT_TRUE(g->AddPoint(0, 0));
    EXPECT_TRUE(g->AddPoint(10, 10));
    // (0,0), (10,10), (10,0) turns the other way, so the third point is refused and the message
    // names fixture 2, which is g's id.
    EXPECT_FALSE(g->AddPoint(10, 0));
    g_DebugConsole = saved[0];
    g_OutputConsole = saved[1];
    EXPECT_NE(log.text.find("ERROR: The polygon shape for fixture 2 is concave or ordered anti-clockwise"),
              std::string::npos)
        << log.text;
    // A ninth polygon point is refused; a chain grows its list by half.
    CPhysicsFixture* c = PhysicsFixture_Create();
    c->SetChainShape(false);
    // Thirteen points, past the eight a polygon may hold, leave the chain with a capacity of 18.
    for (int i = 0; i < 13; i++) EXPECT_TRUE(c->AddPoint((float)i, 0));
    EXPECT_EQ(c->m_PointCapacity, 18);
    // A fourteenth point repeating the first is still taken; a repeated point is refused only when
    // the chain binds.
    EXPECT_FALSE(c->AddPoint(0, 0) == false);
    c->SetEdgeShape(0, 0, 1, 1);
    c->SetPolygonShape();
    // Changing the shape drops the points.
    EXPECT_EQ(c->m_PointCount, 0);
    // Deleted ids are not given out again.
    const int32_t deleted = c->m_ID;
    EXPECT_TRUE(PhysicsFixture_Delete(deleted));
    EXPECT_FALSE(PhysicsFixture_Delete(deleted));
    EXPECT_EQ(PhysicsFixture_Create()->m_ID, deleted + 1);
}

// Objects in a collision pair share categories; an object in none collides
// with nothing and falls through the floor.
TEST_F(PhysicsTest, CategoriesLetOnlyCollisionPartnersTouch)
{
    // Only ball and floor form a pair; ghost is in none.
    const int32_t floor = NewObject(), ball = NewObject(), ghost = NewObject();
    CollideOnly(ball, floor);

    CInstance* ground = NewInstance(100, 200, floor);
    BindBox(ground, 100, 5, 0);
    CInstance* a = NewInstance(80, 150, ball);
    BindBox(a, 5, 5, 1);
    CInstance* g = NewInstance(120, 150, ghost);
    BindBox(g, 5, 5, 1);
    // Paired objects get categories in bind order, floor 0 and ball 1, while ghost gets -1.
    EXPECT_EQ(Obj(ground)->m_Category, 0);
    EXPECT_EQ(Obj(a)->m_Category, 1);
    EXPECT_EQ(Obj(g)->m_Category, -1);
    // Each mask holds the bits 1 << n of its partners' categories. Category 0 takes 2 for the
    // ball's 1, and category 1 takes 1 for the floor's 0.
    EXPECT_EQ(m_World->m_Categories[0].m_MaskBits, 2u);
    EXPECT_EQ(m_World->m_Categories[1].m_MaskBits, 1u);

    // 120 steps at room speed 60, which is two seconds.
    for (int i = 0; i < 120; i++) m_World->Update(60, false);
    // The ball rests on the floor's top (195) with its half height 5 and the
    // polygon skins; the ghost has fallen far below.
    EXPECT_NEAR(a->y, 190.0f, 0.5f);
    EXPECT_GT(g->y, 300.0f);
}

TEST_F(PhysicsTest, ContactRecordsCarryPointsAndNormalsForBothInstances)
{
    const int32_t ball = NewObject();
    auto [ground, a] = BoxOnFloor(*this, ball);
    // The outsider has no fixture and so no body. It shares the ball's object but must still
    // report no contacts.
    CInstance* outsider = NewInstance(300, 0, ball);

    // Stepping Box2D directly, rather than through Update, leaves the record queued.
    m_World->m_pWorld->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(m_World->m_Contacts.m_Count, 1);
    CPhysicsContact* c = m_World->m_Contacts.Pop();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m_World->m_Contacts.Pop(), nullptr);
    // Outside an event no contact is current, so no points are reported.
    EXPECT_EQ(m_World->GetCollisionPointCount(a), 0); // outside any event
    // Setting the current contact stands for being inside this record's collision event.
    m_World->m_pCurrentContact = c;
    // Box on box gives two points, one at each bottom corner.
    ASSERT_EQ(c->m_Manifolds[0].pointCount, 2);
    for (CInstance* inst : {a, ground}) {
        EXPECT_EQ(m_World->GetCollisionPointCount(inst), 2);
        float x[2], y[2], nx, ny, dummy;
        ASSERT_TRUE(m_World->GetCollisionPoint(inst, 0, &x[0], &y[0]));
        ASSERT_TRUE(m_World->GetCollisionPoint(inst, 1, &x[1], &y[1]));
        EXPECT_FALSE(m_World->GetCollisionPoint(inst, 2, &dummy, &dummy));
        EXPECT_FALSE(m_World->GetCollisionPoint(inst, -1, &dummy, &dummy));
        // The points lie on the touching faces, in pixels, at the ball's corners.
        EXPECT_NEAR(y[0], 195.0f, 0.6f);
        // The corners lie at x 95 and 105, 10 apart.
        EXPECT_NEAR(std::fabs(x[0] - x[1]), 10.0f, 0.6f);
        ASSERT_TRUE(m_World->GetCollisionNormal(inst, 0, &nx, &ny));
        // Which instance asks sets the normal's sign, so only its size is checked.
        EXPECT_NEAR(std::fabs(ny), 1.0f, 1e-4);
        EXPECT_NEAR(nx, 0.0f, 1e-4);
    }
    float dummy;
    EXPECT_EQ(m_World->GetCollisionPointCount(outsider), 0);
    EXPECT_FALSE(m_World->GetCollisionPoint(outsider, 0, &dummy, &dummy));
    // Removing a fixture of a record forgets it there.
    EXPECT_TRUE(Obj(a)->RemoveFixture(0));
    // Removing the box's fixture clears it in the record, after which the ground reads no points.
    EXPECT_EQ(c->m_pFixtureA == nullptr || c->m_pFixtureB == nullptr, true);
    EXPECT_EQ(m_World->GetCollisionPointCount(ground), 0);
    // Cleared so that nothing reads the record after the test.
    m_World->m_pCurrentContact = nullptr;
}

TEST_F(PhysicsTest, NinthManifoldOfAPairIsDroppedWithAWarning)
{
    // Built by hand, not by a step, and starting with no manifolds.
    CPhysicsContact record = {};
    record.m_ManifoldCount = 0;
    b2Manifold m = {};
    SPhysicsWorldManifold w = {};
    TCaptureConsole log;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &log;
    // Of ten adds, eight are kept; the ninth and tenth each warn once on the debug console.
    for (int i = 0; i < 10; i++) record.AddManifold(m, w);
    g_DebugConsole = saved;
    EXPECT_EQ(record.m_ManifoldCount, 8);
    EXPECT_EQ(log.text, "WARNING: Too many manifolds in collision\nWARNING: Too many manifolds in collision\n");
}

TEST_F(PhysicsTest, ThirtyThirdCategoryOwnerCollidesWithNothing)
{
    // The hub never gets an instance, so it binds nothing and takes no category.
    const int32_t hub = NewObject();
    std::vector<int32_t> objects;
    for (int i = 0; i < 33; i++) objects.push_back(NewObject());
    g_CollisionPairs = (SCollisionPair*)MemoryManager_Alloc(sizeof(SCollisionPair) * 33);
    for (int i = 0; i < 33; i++)
        g_CollisionPairs[i] = {objects[i], hub, Object_FindByIndex(objects[i]), Object_FindByIndex(hub)};
    g_CollisionPairCount = g_CollisionPairCapacity = 33;
    TCaptureConsole log;
    tagIConsole* saved[2] = {g_DebugConsole, g_OutputConsole};
    g_DebugConsole = g_OutputConsole = &log;
    for (int i = 0; i < 33; i++) {
        CInstance* inst = NewInstance(10.0f * i, 0, objects[i]);
        BindBox(inst, 2, 2, 1);
        // Categories go out in bind order, 0 to 31. The thirty-third object finds none left, gets
        // -1 and is named in the message.
        EXPECT_EQ(Obj(inst)->m_Category, i < 32 ? i : -1);
    }
    g_DebugConsole = saved[0];
    g_OutputConsole = saved[1];
    EXPECT_NE(log.text.find("Unable to assign a collision category for object __newobject33."), std::string::npos)
        << log.text;
}

TEST_F(PhysicsTest, GravityWakesSleepingBodiesUnlessZero)
{
    CInstance* inst = NewInstance(0, 0);
    BindBox(inst, 2, 2, 1);
    b2Body* body = Obj(inst)->m_pBody;
    // Put to sleep by hand so that only the gravity change can wake it.
    body->SetAwake(false);
    m_World->SetGravity(0, 0);
    // Zero gravity leaves it asleep, while (0,5) wakes it.
    EXPECT_FALSE(body->IsAwake());
    m_World->SetGravity(0, 5);
    EXPECT_TRUE(body->IsAwake());
}

// Deleting an instance deletes the joints of its body; destroying the body
// directly drops their records through Box2D's notice.
TEST_F(PhysicsTest, JointRecordsNeverOutliveTheirBodies)
{
    CInstance* a = NewInstance(0, 0);
    CInstance* b = NewInstance(50, 0);
    CInstance* c = NewInstance(100, 0);
    BindBox(a, 2, 2, 1);
    BindBox(b, 2, 2, 1);
    BindBox(c, 2, 2, 1);
    // ab links a and b, and bc links b and c, so each removal below touches one joint.
    int32_t ab = m_World->CreateDistanceJoint(Obj(a), Obj(b), 0, 0, 50, 0, false);
    int32_t bc = m_World->CreateDistanceJoint(Obj(b), Obj(c), 50, 0, 100, 0, false);
    ASSERT_NE(PhysicsJoint_Find(ab), nullptr);
    m_Room->RemoveInstance(a);
    EXPECT_EQ(PhysicsJoint_Find(ab), nullptr);
    m_World->DestroyBody(Obj(c));
    EXPECT_EQ(PhysicsJoint_Find(bc), nullptr);
    // A step afterwards must find no stale joint.
    m_World->Update(60, false);
}

// The world reaches its owners only through the host table: a recording
// table in front of the game world's sees every step's calls in order, one
// contact per touching pair, and the teardown.
struct HostLog {
    // The real table, saved so each hook can forward its call.
    static inline SPhysicsHost real;
    // Each hook's name as it is called, in order.
    static inline std::string calls;
    static inline CInstance* contactA = nullptr;
    static inline CInstance* contactB = nullptr;
    static void Paths(CPhysicsWorld* w)
    {
        calls += "paths ";
        real.syncBodiesFromOwners(w);
    }
    static void Owners(CPhysicsWorld* w)
    {
        calls += "owners ";
        real.syncOwnersFromBodies(w);
    }
    static void Forget(CPhysicsWorld* w)
    {
        calls += "forget ";
        real.forgetOwners(w);
    }
    // Records the pair and forwards nothing, so no collision event runs.
    static void Contact(CInstance* a, CInstance* b)
    {
        calls += "contact ";
        contactA = a;
        contactB = b;
    }
};

TEST_F(PhysicsTest, StepReachesItsOwnersThroughTheHost)
{
    const int32_t ball = NewObject();
    auto [ground, a] = BoxOnFloor(*this, ball);

    HostLog::calls.clear();
    // Saved before the hooks are replaced, and restored at the end.
    HostLog::real = g_PhysicsHost;
    g_PhysicsHost.syncBodiesFromOwners = HostLog::Paths;
    g_PhysicsHost.syncOwnersFromBodies = HostLog::Owners;
    g_PhysicsHost.forgetOwners = HostLog::Forget;
    g_PhysicsHost.contact = HostLog::Contact;
    // With true, the step calls the path hook, then the owners' sync from their bodies, then one
    // contact for the one touching pair.
    m_World->Update(60, true);
    EXPECT_EQ(HostLog::calls, "paths owners contact ");
    EXPECT_TRUE((HostLog::contactA == a && HostLog::contactB == ground) ||
                (HostLog::contactA == ground && HostLog::contactB == a));
    // No path, no path call; a paused world still moves its owners along
    // their paths but neither steps nor writes back.
    HostLog::calls.clear();
    m_World->Update(60, false);
    EXPECT_EQ(HostLog::calls.find("paths"), std::string::npos) << HostLog::calls;
    HostLog::calls.clear();
    m_World->m_Paused = true;
    // Paused with true, only the path hook runs: there is no step, no write-back and no contact.
    m_World->Update(60, true);
    EXPECT_EQ(HostLog::calls, "paths ");
    // The room's world going takes the objects off its instances.
    HostLog::calls.clear();
    // Deleting the world calls forgetOwners once, clearing each instance's body. Both pointers are
    // nulled so nothing uses the freed world.
    delete m_World;
    m_World = nullptr;
    m_Room->m_pPhysicsWorld = nullptr;
    EXPECT_EQ(HostLog::calls, "forget ");
    EXPECT_EQ(a->Extra().m_pPhysicsBody, nullptr);
    EXPECT_EQ(ground->Extra().m_pPhysicsBody, nullptr);
    // Later tests get the game world's hooks back.
    g_PhysicsHost = HostLog::real;
}

} // namespace
