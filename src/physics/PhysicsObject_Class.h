// The physics side of one instance: its Box2D body, the offset of the
// instance's origin from the body, the body position before the last step,
// its collision category and the fixtures bound to it under small
// per-instance bind ids. The instance points at it; the body carries it as
// its user data, and it names the instance that owns it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "base/Hash.h"
#include "script/Instance_Fwd.h"

class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, CInstance* owner, int32_t category, float offsetX,
                   float offsetY);
    // Deletes the joints attached to the body and destroys the body in its
    // world while that world exists; the bind table goes in every case.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    int32_t AddFixture(b2Fixture* fixture);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float jx, float jy);
    void ApplyLocalForce(float lx, float ly, float fx, float fy);
    void ApplyLocalImpulse(float lx, float ly, float jx, float jy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // False (nothing changed) when Box2D could not use the values.
    bool SetMassProperties(float mass, float cx, float cy, float inertia);
    float GetFixtureFriction(int32_t bindId);
    float GetFixtureDensity(int32_t bindId);
    float GetFixtureRestitution(int32_t bindId);
    void SetFixtureFriction(int32_t bindId, float value);
    void SetFixtureDensity(int32_t bindId, float value);
    void SetFixtureRestitution(int32_t bindId, float value);
    bool RemoveFixture(int32_t bindId);
    // False (nothing changed) while the world steps.
    bool SetFixedRotation(bool fixed);
    void DrawDebug(float factor);
    void DrawDebugShapes(float factor);
    void DrawDebugJoints(float factor);
    void Wake();

    b2Body* m_pBody;
    float m_OffsetX, m_OffsetY;
    float m_PreviousX, m_PreviousY;
    int32_t m_Category;
    int32_t m_BindCounter = 0;
    Hash<void> m_BindTable; // bind id -> b2Fixture (owned by the body)
    // The world that holds the body.
    CPhysicsWorld* m_pWorld;
    // The instance the body moves.
    CInstance* m_pOwner;

private:
    b2Fixture* FindFixture(int32_t bindId);
    // After Box2D recomputed the mass from the fixtures: a dynamic body is
    // never left without mass.
    void KeepMass();
};

// The instance that owns a body, or null.
inline CInstance* Physics_BodyInstance(b2Body* body)
{
    CPhysicsObject* object = body ? reinterpret_cast<CPhysicsObject*>(body->GetUserData().pointer) : nullptr;
    return object ? object->m_pOwner : nullptr;
}
