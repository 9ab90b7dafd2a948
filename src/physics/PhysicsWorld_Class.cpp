// The physics world of a room (see PhysicsWorld_Class.h).
#include "physics/PhysicsWorld_Class.h"

#include "base/MemoryManager.h"
#include "base/Profiler.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "physics/PhysicsDebugRender.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsHost.h"
#include "physics/PhysicsJoint_Class.h"
#include "physics/PhysicsObject_Class.h"
#include "script/VM_Error.h"

// Callbacks supplied by the host; every use below checks the callback first and falls back to an
// empty name, 0 or no action when it is unset.
SPhysicsHost g_PhysicsHost;

// Box2D tells the world which joints and fixtures go with a body it
// destroys: their joint records and waiting contact records must forget them.
class CPhysicsDestructionListener : public b2DestructionListener {
public:
    // The world pointer is kept so that each fixture's goodbye can clear it from that world's
    // contact records.
    explicit CPhysicsDestructionListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void SayGoodbye(b2Joint* joint) override { PhysicsJoint_Forget(joint); }
    void SayGoodbye(b2Fixture* fixture) override { Physics_ForgetFixture(m_pWorld, fixture); }
    CPhysicsWorld* m_pWorld;
};

namespace {

// Singly linked list, through m_pNextLive, of every world between Init and its destructor; the
// head is the most recently linked world.
CPhysicsWorld* s_LiveWorlds = nullptr;
bool s_ErrorHandlerInstalled = false;

void Link(CPhysicsWorld* world)
{
    // Pushes at the head without checking for duplicates; Init checks PhysicsWorld_IsLive before
    // calling this.
    world->m_pNextLive = s_LiveWorlds;
    s_LiveWorlds = world;
}

void Unlink(CPhysicsWorld* world)
{
    // Walking a pointer to the link lets the head and inner nodes be removed by the same code; a
    // world not in the list leaves it unchanged.
    for (CPhysicsWorld** p = &s_LiveWorlds; *p; p = &(*p)->m_pNextLive)
        if (*p == world) {
            *p = world->m_pNextLive;
            return;
        }
}

} // namespace

bool PhysicsWorld_IsLive(const CPhysicsWorld* world)
{
    // A null world never matches, so it is never reported live; the walk is linear in the number
    // of live worlds.
    for (CPhysicsWorld* w = s_LiveWorlds; w; w = w->m_pNextLive)
        if (w == world) return world != nullptr;
    return false;
}

CPhysicsWorld* Physics_CurrentWorld()
{
    return g_PhysicsHost.currentWorld ? g_PhysicsHost.currentWorld() : nullptr;
}

void Physics_ForgetFixture(CPhysicsWorld* world, const b2Fixture* fixture)
{
    // A null world is ignored.
    if (!world) return;
    world->m_Contacts.ClearFixture(fixture);
    // Clearing the fixture from the contact being dispatched makes the point and normal queries
    // below answer false rather than follow it.
    CPhysicsContact* current = world->m_pCurrentContact;
    if (current) {
        if (current->m_pFixtureA == fixture) current->m_pFixtureA = nullptr;
        if (current->m_pFixtureB == fixture) current->m_pFixtureB = nullptr;
    }
}

void Physics_RotateOffset(float angle, float ox, float oy, float* rx, float* ry)
{
    // A zero offset returns an exact zero without any trigonometry.
    if (ox == 0.0f && oy == 0.0f) {
        *rx = *ry = 0.0f;
        return;
    }
    // Rotates by the angle in radians, in double precision: rotating (1,0) by π/2 gives about
    // (0,1).
    double c = std::cos((double)angle), s = std::sin((double)angle);
    *rx = (float)(ox * c - oy * s);
    *ry = (float)(ox * s + oy * c);
}

const char* Physics_ObjectName(int32_t objectIndex)
{
    return g_PhysicsHost.objectName ? g_PhysicsHost.objectName(objectIndex) : "";
}

const char* Physics_OwnerName(CInstance* owner)
{
    return g_PhysicsHost.ownerName ? g_PhysicsHost.ownerName(owner) : "";
}

// ---- the error reporter -------------------------------------------------------------------------

void Physics_InstallErrorHandler() { s_ErrorHandlerInstalled = true; }

void Physics_ErrorCallback(bool ok, const wchar_t* expression)
{
    // Only failures are reported, and only after Physics_InstallErrorHandler has run; the message
    // is cut to fit the 600-character buffer.
    if (ok || !s_ErrorHandlerInstalled) return;
    char text[600];
    std::snprintf(text, sizeof text, "%ls %s", expression ? expression : L"", "");
    Code_Error_Runtime(text, false);
}

// ---- lifetime -----------------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed) : m_UpdateSpeed(updateSpeed), m_Scale(scale)
{
    // The world starts with gravity (0, 10) until SetGravity changes it.
    m_pWorld = new b2World(b2Vec2(0.0f, 10.0f));
    Init();
}

// Takes the step speed, iterations, scale and gravity from the source world, but no bodies or
// joints; with a null source the fields keep their declared defaults.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld* other)
{
    if (other) {
        m_UpdateSpeed = other->m_UpdateSpeed;
        m_Iterations = other->m_Iterations;
        m_Scale = other->m_Scale;
    }
    m_pWorld = new b2World(other ? other->m_pWorld->GetGravity() : b2Vec2(0.0f, 10.0f));
    Init();
}

// Each helper object is created only when missing, so running Init again reuses them and only
// re-registers them with the b2World; the world is linked only if it is not already live.
void CPhysicsWorld::Init()
{
    m_Paused = false;
    m_pCurrentContact = nullptr;
    if (!m_pListener) m_pListener = new CRunnerContactListener(this);
    m_pWorld->SetContactListener(m_pListener);
    if (!m_pFilter) m_pFilter = new CRunnerContactFilter();
    m_pWorld->SetContactFilter(m_pFilter);
    if (!m_pDestruction) m_pDestruction = new CPhysicsDestructionListener(this);
    m_pWorld->SetDestructionListener(m_pDestruction);
    // Resets every collision slot to free (object -1) with category bit 1<<i and an empty mask;
    // slot 3, for example, gets bit 8.
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) m_Categories[i] = {-1, 1u << i, 0};
    if (!m_pDebugRender) m_pDebugRender = new CPhysicsDebugRender(this);
    m_pWorld->SetDebugDraw(m_pDebugRender);
    if (!PhysicsWorld_IsLive(this)) Link(this);
}

CPhysicsWorld::~CPhysicsWorld()
{
    // The contact listener is detached before it is deleted, so the b2World holds no pointer to
    // freed memory.
    m_pWorld->SetContactListener(nullptr);
    delete m_pListener;
    m_pListener = nullptr;
    // Only the current world has its owners forgotten and its joints deleted through their
    // records; other worlds' joint records are dropped by the call after this.
    if (Physics_CurrentWorld() == this) {
        if (g_PhysicsHost.forgetOwners) g_PhysicsHost.forgetOwners(this);
        DestroyAllJoints();
    }
    // Joints of this world that are still recorded (a world that is not the
    // current room's) go with it.
    PhysicsJoint_ForgetWorld(this);
    // Unlinked before the b2World is deleted, so PhysicsWorld_IsLive is already false during the
    // rest of the teardown.
    Unlink(this);
    // The destruction listener is detached before the b2World is deleted, and the listener object
    // itself is deleted afterwards.
    m_pWorld->SetDestructionListener(nullptr);
    delete m_pWorld;
    m_pWorld = nullptr;
    delete m_pDebugRender;
    delete m_pFilter;
    delete m_pDestruction;
    DestroyParticles();
}

// ---- the step -----------------------------------------------------------------------------------

void CPhysicsWorld::Update(int32_t roomSpeed, bool anyPath)
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_PHYSICS_WORLD);
    // A room speed of zero or less skips everything, including the division at the step count
    // below.
    if (roomSpeed <= 0) return;
    // Bodies are synced from their owners even while the world is paused.
    if (anyPath) UpdatePaths();
    if (m_Paused) return;
    SavePreviousPositions();
    const float u = (float)m_UpdateSpeed;
    const float r = (float)roomSpeed;
    const float dt = (float)(1.0 / (double)u);
    // Steps per room frame. Update speed 60 with room speed 30 gives n = 2, or two steps of 1/60;
    // room speed 40 gives n = 1.5, or a step of 1/60 and then one of 1/120.
    float n = (float)((double)u / (double)r);
    if (m_UpdateSpeed > 0) {
        while (n > 0.0f) {
            float step = n > 1.0f ? dt : (float)((double)n * (double)dt);
            // The particles first, so that the impulses they give the bodies
            // act in this step.
            m_Particles.Step(step, m_pWorld->GetGravity(), m_pWorld);
            m_pWorld->Step(step, m_Iterations, m_Iterations);
            n = (float)((double)n - 1.0);
        }
    }
    // Forces are cleared once, after all the sub-steps of this room frame.
    m_pWorld->ClearForces();
    // Owners are updated from their bodies before the collision events run.
    WriteBackInstances();
    DispatchCollisions();
}

void CPhysicsWorld::UpdatePaths()
{
    if (g_PhysicsHost.syncBodiesFromOwners) g_PhysicsHost.syncBodiesFromOwners(this);
}

void CPhysicsWorld::SavePreviousPositions()
{
    // Records each body's position before stepping; bodies with no physics object are skipped.
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        CPhysicsObject* object = Physics_BodyObject(body);
        if (!object) continue;
        object->m_PreviousX = body->GetPosition().x;
        object->m_PreviousY = body->GetPosition().y;
    }
}

void CPhysicsWorld::WriteBackInstances()
{
    if (g_PhysicsHost.syncOwnersFromBodies) g_PhysicsHost.syncOwnersFromBodies(this);
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_pWorld->SetGravity(b2Vec2(x, y));
    // Zero gravity leaves sleeping bodies asleep; any other gravity wakes every sleeping dynamic
    // body so that it starts to fall.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

// ---- bodies and instances -----------------------------------------------------------------------

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (!object || !object->m_pBody) return;
    // Only the world that holds the body may destroy it; Box2D then tells
    // the destruction listener about its joints and fixtures.
    if (object->m_pWorld == this && !m_pWorld->IsLocked()) m_pWorld->DestroyBody(object->m_pBody);
    // The body pointer is cleared even when the body was not destroyed, because another world
    // holds it or the world is locked mid-step.
    object->m_pBody = nullptr;
}

bool CPhysicsWorld::DestroyJoint(int32_t id) { return PhysicsJoint_Delete(this, id); }

void CPhysicsWorld::DestroyAllJoints()
{
    b2Joint* joint = m_pWorld->GetJointList();
    while (joint) {
        // The next joint is read first, since deleting the record may free the current joint;
        // joints with no record are left alone.
        b2Joint* next = joint->GetNext();
        CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(joint);
        if (record) PhysicsJoint_Delete(this, record->m_ID);
        joint = next;
    }
}

// ---- collision categories -----------------------------------------------------------------------

int32_t CPhysicsWorld::CountPartners(int32_t objectIndex, int32_t* partners, int32_t capacity)
{
    // With a null array and a capacity of 0, only the count is returned.
    return g_PhysicsHost.collisionPartners ? g_PhysicsHost.collisionPartners(objectIndex, partners, capacity) : 0;
}

int32_t CPhysicsWorld::ResolveCategoryOwner(int32_t objectIndex, int32_t partnerCount)
{
    int32_t owner = objectIndex;
    // A parent chain is acyclic once loaded; the bound only guards a broken one.
    if (!g_PhysicsHost.objectParent) return owner;
    // Climbs while each parent has the same number of collision partners. Object 5 with 3
    // partners, whose parent 2 also has 3 and grandparent 0 has 1, resolves to 2.
    for (int32_t guard = 0; guard < 100000; ++guard) {
        const int32_t parent = g_PhysicsHost.objectParent(owner);
        if (parent < 0) break;
        if (CountPartners(parent, nullptr, 0) != partnerCount) break;
        owner = parent;
    }
    return owner;
}

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex)
{
    // An object's existing slot is reused; otherwise it takes the first free slot, and when every
    // slot is taken a runtime error is raised and -1 is returned.
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i)
        if (m_Categories[i].m_Object == objectIndex) return i;
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i)
        if (m_Categories[i].m_Object == -1) {
            m_Categories[i] = {objectIndex, 1u << i, 0};
            return i;
        }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  Physics_ObjectName(objectIndex));
    Code_Error_Runtime(text, false);
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    const int32_t count = CountPartners(objectIndex, nullptr, 0);
    // An object with no collision partners gets no category.
    if (count == 0) return -1;
    int32_t* partners = new int32_t[(size_t)count];
    CountPartners(objectIndex, partners, count);
    const int32_t owner = ResolveCategoryOwner(objectIndex, count);
    const int32_t entry = GetCollisionCategory(owner);
    if (entry >= 0) {
        SPhysicsCategory& found = m_Categories[entry];
        // Masks are made symmetric: the owner's mask gains each partner's category bit and the
        // partner's mask gains the owner's. Partners without a slot yet are skipped.
        for (int32_t p = 0; p < count; ++p)
            for (int32_t e = 0; e < PHYSICS_CATEGORY_COUNT; ++e)
                if (m_Categories[e].m_Object == partners[p]) {
                    found.m_MaskBits |= m_Categories[e].m_CategoryBits;
                    m_Categories[e].m_MaskBits |= found.m_CategoryBits;
                }
    }
    delete[] partners;
    return entry;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        CPhysicsObject* object = Physics_BodyObject(body);
        if (!object || object->m_Category < 0) continue;
        const SPhysicsCategory& c = m_Categories[object->m_Category];
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // The category and mask words are packed into the fixture's user data, where the
            // runner's filter reads them.
            f->GetUserData().pointer = Physics_PackFilter(c.m_CategoryBits, c.m_MaskBits);
            // Setting the filter again makes Box2D filter the fixture's
            // contacts anew with the words just stored.
            b2Filter filter = f->GetFilterData();
            f->SetFilterData(filter);
        }
    }
}

// ---- contacts and collision events --------------------------------------------------------------

void CPhysicsWorld::AddContact(b2Contact* contact) { m_Contacts.Push(contact); }

void CPhysicsWorld::DispatchCollisions()
{
    // Pops until the queue is empty; records whose fixtures were forgotten, or whose bodies are
    // missing, are skipped.
    while (CPhysicsContact* record = m_Contacts.Pop()) {
        if (!record->m_pFixtureA || !record->m_pFixtureB) continue;
        b2Body* bodyA = record->m_pFixtureA->GetBody();
        b2Body* bodyB = record->m_pFixtureB->GetBody();
        if (!bodyA || !bodyB) continue;
        CInstance* a = Physics_BodyInstance(bodyA);
        CInstance* b = Physics_BodyInstance(bodyB);
        // The record is current only during the host's callback; outside it the point, normal and
        // count queries answer false or 0.
        m_pCurrentContact = record;
        if (a && b && g_PhysicsHost.contact) g_PhysicsHost.contact(a, b);
        m_pCurrentContact = nullptr;
    }
}

namespace {

// The manifold of the current contact that holds point n, and the point's
// index in it; false when the instance is not in the contact or there is no
// such point.
bool FindPoint(CPhysicsWorld* world, CInstance* instance, int32_t n, int32_t* manifold, int32_t* point)
{
    CPhysicsContact* c = world->m_pCurrentContact;
    if (!c || !c->m_pFixtureA || !c->m_pFixtureB || n < 0) return false;
    if (Physics_BodyInstance(c->m_pFixtureA->GetBody()) != instance &&
        Physics_BodyInstance(c->m_pFixtureB->GetBody()) != instance)
        return false;
    // Counts points across manifolds in order. With manifolds of 2 and 1 points, n = 2 is manifold
    // 1, point 0, and n = 3 is not found.
    int32_t before = 0;
    for (int32_t i = 0; i < c->m_ManifoldCount; ++i) {
        int32_t count = c->m_Manifolds[i].pointCount;
        if (n < before + count) {
            *manifold = i;
            *point = n - before;
            return true;
        }
        before += count;
    }
    return false;
}

} // namespace

int32_t CPhysicsWorld::GetCollisionPointCount(CInstance* instance)
{
    CPhysicsContact* c = m_pCurrentContact;
    // 0 outside a dispatch, or when the instance is on neither side of the contact.
    if (!c || !c->m_pFixtureA || !c->m_pFixtureB) return 0;
    if (Physics_BodyInstance(c->m_pFixtureA->GetBody()) != instance &&
        Physics_BodyInstance(c->m_pFixtureB->GetBody()) != instance)
        return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < c->m_ManifoldCount; ++i) total += c->m_Manifolds[i].pointCount;
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(CInstance* instance, int32_t n, float* x, float* y)
{
    int32_t m, p;
    if (!FindPoint(this, instance, n, &m, &p)) return false;
    // Any point index other than 0 reads the second point; the position is divided by the world's
    // m_Scale.
    const SPhysicsWorldManifold& w = m_pCurrentContact->m_WorldManifolds[m];
    *x = (p == 0 ? w.point0X : w.point1X) / m_Scale;
    *y = (p == 0 ? w.point0Y : w.point1Y) / m_Scale;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(CInstance* instance, int32_t n, float* x, float* y)
{
    int32_t m, p;
    if (!FindPoint(this, instance, n, &m, &p)) return false;
    *x = m_pCurrentContact->m_WorldManifolds[m].normalX;
    *y = m_pCurrentContact->m_WorldManifolds[m].normalY;
    return true;
}
