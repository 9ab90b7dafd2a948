// Fixture definitions that scripts build and then bind to instances: a
// Box2D fixture definition with its shape, the body settings the first bind
// uses (damping, awake, kinematic) and the points from which polygon and
// chain shapes are made. Fixtures are global to the run and live in the
// table g_PhysicsFixtures by id; binding copies the definition, so changing
// or deleting a fixture never touches the bodies it was bound to.
//
// Box2D stops the process on a shape it cannot use (too few or too close
// vertices, no area), so every shape is checked here before it reaches it
// and a bad one is refused with a run-time error.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "base/Hash.h"

class CInstance;

// The skin radius of every edge, polygon and chain shape made here.
constexpr float PHYSICS_POLYGON_RADIUS = 0.01f;
constexpr int32_t PHYSICS_MAX_POLYGON_POINTS = 8;

struct SPhysicsPointF {
    float x, y;
};

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    bool AddPoint(float x, float y);
    bool ValidatePolygon();
    // Builds the polygon or chain from the points just before a bind; false
    // (with the error reported) when the points make no usable shape.
    bool PrepareShape(CInstance* instance);
    void FreeShape();
    // The shape that a bind hands to Box2D, or null when there is none or it
    // is not usable (an empty polygon, a chain without its points yet).
    const b2Shape* UsableShape() const;

    float m_LinearDamping = 0;
    float m_AngularDamping = 0;
    bool m_Awake = true;
    int32_t m_PointCount = 0;
    int32_t m_PointCapacity = 0;
    SPhysicsPointF* m_pPoints = nullptr;
    bool m_Kinematic = false;
    bool m_ChainLoop = false;
    int32_t m_ID = 0;
    b2FixtureDef m_Def;
    // The collision filter: 32 category bits and 32 mask bits (Box2D's own
    // filter words are 16-bit; the runner's contact filter reads these).
    uint32_t m_CategoryBits = 1;
    uint32_t m_MaskBits = 0xFFFF;
    b2Shape* m_pShape = nullptr;

private:
    void DropShape();
    bool ReportBadShape(CInstance* instance, const char* what);
};

extern Hash<CPhysicsFixture>* g_PhysicsFixtures;

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// Deletes one fixture record (false when the id names none), or every record
// and the table itself (shutdown).
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_DeleteAll();

// True when Box2D can build a convex polygon from the points: 3 to 8 of
// them, far enough apart, enclosing an area. Box2D would stop the process
// on any other set.
bool Physics_PolygonPointsUsable(const b2Vec2* points, int32_t count);
// True when the points make a chain Box2D accepts (2 or more points, 3 or
// more for a loop, neighbours further apart than its minimum distance).
bool Physics_ChainPointsUsable(const b2Vec2* points, int32_t count, bool loop);

// The 32-bit filter record kept in a Box2D fixture's user data.
inline uintptr_t Physics_PackFilter(uint32_t category, uint32_t mask)
{
    return (uintptr_t)category | ((uintptr_t)mask << 32);
}
inline uint32_t Physics_FilterCategory(b2Fixture* f) { return (uint32_t)(f->GetUserData().pointer & 0xFFFFFFFFu); }
inline uint32_t Physics_FilterMask(b2Fixture* f) { return (uint32_t)(f->GetUserData().pointer >> 32); }
