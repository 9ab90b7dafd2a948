// The physics world of a room: one Box2D world stepped in fixed sub-steps in
// place of the instances' ordinary motion, the 32 collision categories the
// objects share, the contact records of a step and the collision events they
// become. Scripts work in room pixels and degrees, Box2D in metres and
// radians: lengths, positions and velocities are multiplied by the scale
// (metres per pixel) on the way in and divided by it on the way out; the
// body angle is the negated instance angle, because room y grows downwards.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "physics/PhysicsContactStack.h"
#include "physics/PhysicsParticleSystem.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsDebugRender;
class CPhysicsDestructionListener;
class IBuffer;

constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;

struct SPhysicsCategory {
    int32_t m_Object;        // the owning object index, -1 when free
    uint32_t m_CategoryBits; // 1 << entry number
    uint32_t m_MaskBits;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A world made for a copied room: the other's update speed, iterations,
    // scale and current gravity; no bodies, joints or categories.
    explicit CPhysicsWorld(const CPhysicsWorld* other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void Init();
    void Update(int32_t roomSpeed, bool anyPath);
    // The owners' paths into the bodies, and the bodies back into their
    // owners, through the host (physics/PhysicsHost.h).
    void UpdatePaths();
    void SavePreviousPositions();
    void WriteBackInstances();
    void SetGravity(float x, float y);

    // Binds a fixture definition to an instance, making its body on the
    // first bind; the bind id or -1.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    void DestroyBody(CPhysicsObject* object);
    bool DestroyJoint(int32_t id);
    void DestroyAllJoints();

    int32_t AssignCollisionCategory(int32_t objectIndex);
    int32_t ResolveCategoryOwner(int32_t objectIndex, int32_t partnerCount);
    int32_t GetCollisionCategory(int32_t objectIndex);
    void RefreshFilters();

    void AddContact(b2Contact* contact);
    void DispatchCollisions();
    int32_t GetCollisionPointCount(CInstance* instance);
    bool GetCollisionPoint(CInstance* instance, int32_t n, float* x, float* y);
    bool GetCollisionNormal(CInstance* instance, int32_t n, float* x, float* y);

    void DrawDebug(int32_t scriptFlags);

    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor,
                                bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                 bool enableMotor, bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                              float lax, float lay, float lbx, float lby, float ratio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                             float dampingRatio, bool collide);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, struct CPhysicsJoint* joint1,
                            struct CPhysicsJoint* joint2, float ratio);

    // The particle layer (PhysicsWorld_Particles.cpp). Script units: room
    // pixels, degrees; the world's: metres, radians.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // xy holds x1, y1, x2, y2, ...; at most the first 8 points are used.
    void DeleteParticlesInPolygon(const float* xy, int32_t points);
    void SetParticleFlags(int32_t index, uint32_t flags);
    void SetParticleCategoryFlags(int32_t category, uint32_t flags);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, uint32_t colour, float alpha, float strength, int32_t category);
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    int32_t EndParticleGroup();
    int32_t NextParticleGroupSlot();
    void JoinParticleGroups(int32_t a, int32_t b);
    void DeleteParticleGroup(int32_t slot);
    void SetParticleGroupFlags(int32_t slot, uint32_t flags);
    uint32_t GetParticleGroupFlags(int32_t slot);
    int32_t GetParticleGroupParticleCount(int32_t slot);
    // The live group a slot names, null for a free slot, one out of range,
    // or a group the layer destroyed once it was empty.
    SPhysParticleGroup* ParticleGroupAt(int32_t slot);
    void WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end);
    void WriteAllParticleData(IBuffer* buffer, uint32_t flags);
    void WriteOneParticleData(IBuffer* buffer, uint32_t flags, int32_t index);
    void WriteParticleGroupData(IBuffer* buffer, uint32_t flags, int32_t slot);
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image);
    // The angle in radians.
    void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xScale,
                          float yScale, float angle, uint32_t colour, float alpha);

    // Drops the particles, the groups, their slots and the group shape; the
    // world's destruction calls it.
    void DestroyParticles();

    CPhysicsParticleSystem m_Particles;
    SPhysParticleGroupDef m_GroupDef;
    b2Shape* m_pGroupShape = nullptr; // the group shape under construction, owned
    SPhysParticleGroup** m_pParticleGroups = nullptr;
    int32_t m_ParticleGroupSlotCount = 0;

    CPhysicsContactStack m_Contacts;
    CPhysicsContact* m_pCurrentContact = nullptr;
    b2World* m_pWorld = nullptr;
    CPhysicsDebugRender* m_pDebugRender = nullptr;
    CRunnerContactListener* m_pListener = nullptr;
    CRunnerContactFilter* m_pFilter = nullptr;
    CPhysicsDestructionListener* m_pDestruction = nullptr;
    int32_t m_UpdateSpeed = 60;
    int32_t m_Iterations = 10;
    float m_Scale = 0.1f;
    bool m_Paused = false;
    SPhysicsCategory m_Categories[PHYSICS_CATEGORY_COUNT];
    // The list of live worlds, so that an object whose world is gone never
    // reaches it.
    CPhysicsWorld* m_pNextLive = nullptr;

private:
    int32_t CountPartners(int32_t objectIndex, int32_t* partners, int32_t capacity);
    bool JointBodiesUsable(CPhysicsObject* a, CPhysicsObject* b, const char* kind);
};

// True while the world exists.
bool PhysicsWorld_IsLive(const CPhysicsWorld* world);
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
// The physics object a body carries, or null (physics/PhysicsObject_Class.h
// has the owner it belongs to).
inline CPhysicsObject* Physics_BodyObject(b2Body* body)
{
    return body ? reinterpret_cast<CPhysicsObject*>(body->GetUserData().pointer) : nullptr;
}
// An object's and an owner's name for error texts, from the host.
const char* Physics_ObjectName(int32_t objectIndex);
const char* Physics_OwnerName(CInstance* owner);
// The offset rotated by the angle (radians); (0, 0) stays (0, 0).
void Physics_RotateOffset(float angle, float ox, float oy, float* rx, float* ry);
// Forgets a fixture in the waiting contact records and the one being
// dispatched (the fixture is being destroyed).
void Physics_ForgetFixture(CPhysicsWorld* world, const b2Fixture* fixture);
// Turns on the reports of Physics_ErrorCallback (start-up).
void Physics_InstallErrorHandler();
// Reports a physics error as a non-fatal run-time error; nothing when ok.
void Physics_ErrorCallback(bool ok, const wchar_t* expression);
