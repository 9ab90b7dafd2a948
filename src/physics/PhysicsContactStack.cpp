// Recording the contacts of a world step (see PhysicsContactStack.h).
#include "physics/PhysicsContactStack.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsWorld_Class.h"

// Manifolds are stored in arrival order; once a record holds PHYSICS_MAX_MANIFOLDS (8), each
// further one is dropped with a console warning and the count stays at 8.
void CPhysicsContact::AddManifold(const b2Manifold& manifold, const SPhysicsWorldManifold& world)
{
    if (m_ManifoldCount >= PHYSICS_MAX_MANIFOLDS) {
        g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    m_Manifolds[m_ManifoldCount] = manifold;
    m_WorldManifolds[m_ManifoldCount] = world;
    ++m_ManifoldCount;
}

// The array starts with room for 10 records as raw memory; records are never constructed, and Push
// fills each field itself.
CPhysicsContactStack::CPhysicsContactStack() : m_pRecords(nullptr), m_Count(0), m_Capacity(10)
{
    m_pRecords = (CPhysicsContact*)MemoryManager_Alloc(sizeof(CPhysicsContact) * (size_t)m_Capacity);
}

CPhysicsContactStack::~CPhysicsContactStack() { MemoryManager_Free(m_pRecords); }

void CPhysicsContactStack::Push(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold wm;
    // The world manifold is built from each fixture's body transform and shape radius.
    wm.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                  b->GetShape()->m_radius);
    // Only the first two world points are kept, whatever the manifold's point count.
    SPhysicsWorldManifold world = {wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};
    // The search is linear, and a pair matches in either order, so (A, B) and (B, A) share one
    // record and a pair seen again in a step only adds a manifold.
    for (int32_t i = 0; i < m_Count; ++i) {
        CPhysicsContact& r = m_pRecords[i];
        if ((r.m_pFixtureA == a && r.m_pFixtureB == b) || (r.m_pFixtureA == b && r.m_pFixtureB == a)) {
            r.AddManifold(*manifold, world);
            return;
        }
    }
    if (m_Count == m_Capacity) {
        m_Capacity += 10;
        // Growth is by 10 records, and the realloc may move the array, which invalidates any
        // pointer an earlier Pop returned.
        m_pRecords = (CPhysicsContact*)MemoryManager_Realloc(m_pRecords, sizeof(CPhysicsContact) * (size_t)m_Capacity);
    }
    CPhysicsContact& r = m_pRecords[m_Count++];
    r.m_ManifoldCount = 1;
    r.m_pFixtureA = a;
    r.m_pFixtureB = b;
    r.m_Manifolds[0] = *manifold;
    r.m_WorldManifolds[0] = world;
}

CPhysicsContact* CPhysicsContactStack::Pop()
{
    if (m_Count <= 0) return nullptr;
    --m_Count;
    return &m_pRecords[m_Count];
}

// Records keep raw fixture pointers, so a fixture destroyed before the records are read is nulled
// here, and readers must allow for a null fixture.
void CPhysicsContactStack::ClearFixture(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < m_Count; ++i) {
        if (m_pRecords[i].m_pFixtureA == fixture) m_pRecords[i].m_pFixtureA = nullptr;
        if (m_pRecords[i].m_pFixtureB == fixture) m_pRecords[i].m_pFixtureB = nullptr;
    }
}

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    // Contacts are recorded here only when a fixture is a sensor; Box2D does not solve sensor
    // contacts, so PostSolve never reports them.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_pWorld->AddContact(contact);
}

void CRunnerContactListener::EndContact(b2Contact*) {}
void CRunnerContactListener::PreSolve(b2Contact*, const b2Manifold*) {}
// Every solved contact is recorded, and a pair reported more than once merges into one record in
// Push.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_pWorld->AddContact(contact); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& fa = fixtureA->GetFilterData();
    const b2Filter& fb = fixtureB->GetFilterData();
    // The group rule overrides the masks: a shared positive group always collides and a shared
    // negative group never does, so two fixtures both in group -2 give false.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    // Otherwise each fixture's mask must share a bit with the other's category, in both
    // directions.
    return (Physics_FilterMask(fixtureA) & Physics_FilterCategory(fixtureB)) != 0 &&
           (Physics_FilterCategory(fixtureA) & Physics_FilterMask(fixtureB)) != 0;
}
