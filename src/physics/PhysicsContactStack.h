// The contacts of one world step. Box2D reports touching fixtures to the
// world's contact listener while it steps; the listener only records them
// here, one record per fixture pair with up to eight manifolds, and the world
// turns the records into collision events once the step is over, so that no
// script runs inside Box2D.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;

// A manifold in world metres: the unit normal and the first two points.
struct SPhysicsWorldManifold {
    float normalX, normalY;
    float point0X, point0Y;
    float point1X, point1Y;
};

struct CPhysicsContact {
    int32_t m_ManifoldCount;
    b2Fixture* m_pFixtureA;
    b2Fixture* m_pFixtureB;
    b2Manifold m_Manifolds[PHYSICS_MAX_MANIFOLDS];
    SPhysicsWorldManifold m_WorldManifolds[PHYSICS_MAX_MANIFOLDS];

    void AddManifold(const b2Manifold& manifold, const SPhysicsWorldManifold& world);
};

class CPhysicsContactStack {
public:
    CPhysicsContactStack();
    ~CPhysicsContactStack();
    CPhysicsContactStack(const CPhysicsContactStack&) = delete;
    CPhysicsContactStack& operator=(const CPhysicsContactStack&) = delete;

    void Push(b2Contact* contact);
    // The last record, taken off the stack (it stays readable until the next
    // push), or null when the stack is empty.
    CPhysicsContact* Pop();
    // Forgets a fixture in every record still waiting.
    void ClearFixture(const b2Fixture* fixture);

    CPhysicsContact* m_pRecords;
    int32_t m_Count;
    int32_t m_Capacity;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    CPhysicsWorld* m_pWorld;
};

// The collision filter of the runner's fixtures: 32-bit category and mask
// words kept with each fixture, and Box2D's group rule.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
