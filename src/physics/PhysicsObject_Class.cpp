// The physics object of an instance and the binding of fixtures to
// instances (see PhysicsObject_Class.h).
#include "physics/PhysicsObject_Class.h"

#include <cmath>
#include <cstdio>

#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsHost.h"
#include "physics/PhysicsJoint_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "script/VM_Error.h"

// ---- binding ------------------------------------------------------------------------------------

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY)
{
    // Returns -1 when nothing was bound; otherwise it returns the bind id from AddFixture. All
    // three host callbacks must be set, because the instance's place and its current object are
    // read through them.
    if (!fixture || !instance) return -1;
    if (!g_PhysicsHost.ownerPlace || !g_PhysicsHost.ownerObject || !g_PhysicsHost.setOwnerObject) return -1;
    SPhysicsOwnerPlace place;
    g_PhysicsHost.ownerPlace(instance, &place);
    char text[512];
    if (!fixture->PrepareShape(instance)) return -1;
    if (!fixture->m_Def.shape) {
        std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", Physics_ObjectName(place.objectIndex));
        Code_Error_Notify(text, true);
        return -1;
    }
    // Box2D stops the process on a shape without extent or on negative
    // material values: such a fixture is refused here.
    const b2FixtureDef& d = fixture->m_Def;
    if (!fixture->UsableShape() || !(d.density >= 0.0f) || !(d.friction >= 0.0f) || !(d.restitution >= 0.0f) ||
        !std::isfinite(d.density) || !std::isfinite(d.friction) || !std::isfinite(d.restitution)) {
        std::snprintf(text, sizeof text, "The physics fixture %d cannot be bound to %s: its shape or material is not usable",
                      fixture->m_ID, Physics_ObjectName(place.objectIndex));
        Code_Error_Runtime(text, false);
        return -1;
    }
    // The lock is checked only after the fixture has been validated, so an unusable fixture is
    // reported even while the world steps.
    if (m_pWorld->IsLocked()) return -1;
    // A negative entry means no collision category, and then both the category and the mask bits
    // stay 0.
    const int32_t entry = AssignCollisionCategory(place.objectIndex);
    uint32_t category = 0, mask = 0;
    if (entry >= 0) {
        category = m_Categories[entry].m_CategoryBits;
        mask = m_Categories[entry].m_MaskBits;
    }
    fixture->m_CategoryBits = category;
    fixture->m_MaskBits = mask;
    // The definition is copied so that the packed filter goes into the copy's user data and m_Def
    // itself is left unchanged.
    b2FixtureDef def = fixture->m_Def;
    def.userData.pointer = Physics_PackFilter(category, mask);

    CPhysicsObject* existing = g_PhysicsHost.ownerObject(instance);
    // A body already in this world just gains the fixture. That path makes no new body and does
    // not reach RefreshFilters.
    if (existing && existing->m_pBody && existing->m_pWorld == this) {
        b2Fixture* made = existing->m_pBody->CreateFixture(&def);
        return existing->AddFixture(made);
    }
    if (existing) {
        // A body of another world (an instance carried over from another
        // room) is dropped, never handed to this world.
        delete existing;
        g_PhysicsHost.setOwnerObject(instance, nullptr);
    }

    b2BodyDef bd;
    // A positive density gives a dynamic body. Otherwise the body is kinematic when the fixture
    // asks for it, and static when it does not. For example, density 0 with m_Kinematic false
    // gives a static body.
    if (d.density > 0.0f) bd.type = b2_dynamicBody;
    else if (fixture->m_Kinematic) bd.type = b2_kinematicBody;
    else bd.type = b2_staticBody;
    // The instance angle is turned from degrees into radians with its sign flipped, so 90 degrees
    // gives about -1.5708.
    const float angle = (float)(-(double)place.angle * b2_pi / 180.0);
    float rx, ry;
    Physics_RotateOffset(angle, offsetX, offsetY, &rx, &ry);
    // The rotated offset is subtracted before scaling to world units. For example, place (100,
    // 50), rotated offset (10, 0) and scale 0.1 give (9, 5).
    bd.position.Set((float)(((double)place.x - rx) * m_Scale), (float)(((double)place.y - ry) * m_Scale));
    bd.angle = angle;
    bd.linearVelocity.SetZero();
    bd.angularVelocity = 0.0f;
    bd.linearDamping = fixture->m_LinearDamping;
    bd.angularDamping = fixture->m_AngularDamping;
    // These checks run before CreateBody, so no body exists when they fail.
    if (!bd.position.IsValid() || !b2IsValid(bd.angle) || !(bd.linearDamping >= 0.0f) || !(bd.angularDamping >= 0.0f) ||
        !std::isfinite(bd.linearDamping) || !std::isfinite(bd.angularDamping)) {
        std::snprintf(text, sizeof text, "The physics body for %s cannot be made: its position, angle or damping is not usable",
                      Physics_ObjectName(place.objectIndex));
        Code_Error_Runtime(text, false);
        return -1;
    }
    bd.allowSleep = true;
    bd.awake = fixture->m_Awake;
    bd.fixedRotation = false;
    bd.bullet = false;
    bd.enabled = true;
    bd.gravityScale = 1.0f;
    b2Body* body = m_pWorld->CreateBody(&bd);
    b2Fixture* made = body->CreateFixture(&def);
    auto* object = new CPhysicsObject(this, body, instance, entry, offsetX, offsetY);
    // The user data leads from the body back to this object, which is what Physics_BodyInstance
    // reads.
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
    g_PhysicsHost.setOwnerObject(instance, object);
    const int32_t id = object->AddFixture(made);
    RefreshFilters();
    return id;
}

// ---- the object ---------------------------------------------------------------------------------

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, CInstance* owner, int32_t category, float offsetX,
                               float offsetY)
    : m_pBody(body), m_OffsetX(offsetX), m_OffsetY(offsetY), m_PreviousX(0), m_PreviousY(0), m_Category(category),
      m_BindTable(16), m_pWorld(world), m_pOwner(owner)
{
    // The previous position starts at the body's current position, or stays 0 when there is no
    // body.
    if (body) {
        m_PreviousX = body->GetPosition().x;
        m_PreviousY = body->GetPosition().y;
    }
}

CPhysicsObject::~CPhysicsObject()
{
    // There are three cases. In a locked world the body stays and only its link back here is cut.
    // In a live, unlocked world the recorded joints go first and then the body. With no live world
    // nothing is destroyed.
    if (m_pBody && PhysicsWorld_IsLive(m_pWorld) && m_pWorld->m_pWorld->IsLocked()) {
        // The body outlives this object in a locked world: it must not lead
        // back here.
        m_pBody->GetUserData().pointer = 0;
    } else if (m_pBody && PhysicsWorld_IsLive(m_pWorld)) {
        // The next edge is read first, because destroying a joint unlinks its edge from the body's
        // list.
        for (b2JointEdge* edge = m_pBody->GetJointList(); edge;) {
            b2JointEdge* next = edge->next;
            CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(edge->joint);
            // Joints with no record in the joint table are skipped here.
            if (record) m_pWorld->DestroyJoint(record->m_ID);
            edge = next;
        }
        m_pWorld->DestroyBody(this);
    }
    m_pBody = nullptr;
    // HASH_KEEP_VALUE leaves the fixtures alone, because the body owns them.
    m_BindTable.DeleteAll(HASH_KEEP_VALUE);
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    // The counter advances even when the fixture is refused. Ids are therefore never reused, and a
    // returned id may find nothing.
    const int32_t id = m_BindCounter++;
    // A null fixture counts as belonging to this body and is stored as null, so FindFixture on its
    // id gives null.
    bool ours = fixture == nullptr;
    for (b2Fixture* f = m_pBody ? m_pBody->GetFixtureList() : nullptr; f && !ours; f = f->GetNext()) ours = f == fixture;
    if (ours) m_BindTable.Insert(id, fixture);
    return id;
}

// Gives null for an id that was never bound, was removed, or holds a null fixture.
b2Fixture* CPhysicsObject::FindFixture(int32_t bindId) { return static_cast<b2Fixture*>(m_BindTable.Find(bindId)); }

void CPhysicsObject::Wake()
{
    if (m_pBody) m_pBody->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    // Non-finite coordinates are ignored. The angle is kept, and the body is woken so that the
    // move takes effect on a sleeping body.
    if (!m_pBody || !std::isfinite(x) || !std::isfinite(y)) return;
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    Wake();
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (!m_pBody || !std::isfinite(degrees)) return;
    // Degrees are turned into radians here without the sign flip used when binding.
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * b2_pi / 180.0f);
    Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (!m_pBody) return;
    const float sq = vx * vx + vy * vy;
    // A nonzero velocity turns a static body kinematic. A zero velocity leaves a static body as it
    // is.
    if (sq > 0.0f && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    if (m_pBody->GetType() != b2_staticBody) {
        if (sq > 0.0f) Wake();
        m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    }
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (!m_pBody || m_pBody->GetType() == b2_staticBody) return;
    const float w = degreesPerSecond * b2_pi / 180.0f;
    // w * w > 0 holds for any nonzero rate, so a zero rate sets the velocity without waking the
    // body.
    if (w * w > 0.0f) Wake();
    m_pBody->SetAngularVelocity(w);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    // Forces and impulses move only dynamic bodies; on any other body they are dropped without
    // notice.
    if (m_pBody && m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float jx, float jy)
{
    if (m_pBody && m_pBody->GetType() == b2_dynamicBody)
        m_pBody->ApplyLinearImpulse(b2Vec2(jx, jy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy)
{
    if (!m_pBody || m_pBody->GetType() != b2_dynamicBody) return;
    // Both the force and its point are given in body coordinates and turned into world ones before
    // they are applied.
    m_pBody->ApplyForce(m_pBody->GetWorldVector(b2Vec2(fx, fy)), m_pBody->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float jx, float jy)
{
    if (!m_pBody || m_pBody->GetType() != b2_dynamicBody) return;
    m_pBody->ApplyLinearImpulse(m_pBody->GetWorldVector(b2Vec2(jx, jy)), m_pBody->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (m_pBody && m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (m_pBody && m_pBody->GetType() == b2_dynamicBody) m_pBody->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    if (!m_pBody || m_pBody->GetWorld()->IsLocked()) return false;
    if (!std::isfinite(mass) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(inertia)) return false;
    // Box2D requires a positive inertia about the centre of mass when the
    // body rotates: the inertia about the origin must exceed m·|c|².
    const float m = mass > 0.0f ? mass : 1.0f;
    // A mass of 0 or less is checked as mass 1. For example, mass 2 with centre (1, 0) needs an
    // inertia above 2. An inertia of 0 or less, or a fixed-rotation body, skips the check.
    if (inertia > 0.0f && !m_pBody->IsFixedRotation() && !(inertia - m * (cx * cx + cy * cy) > 0.0f)) return false;
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    m_pBody->SetMassData(&data);
    return true;
}

float CPhysicsObject::GetFixtureFriction(int32_t bindId)
{
    b2Fixture* f = FindFixture(bindId);
    return f ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureDensity(int32_t bindId)
{
    b2Fixture* f = FindFixture(bindId);
    return f ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t bindId)
{
    b2Fixture* f = FindFixture(bindId);
    return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureFriction(int32_t bindId, float value)
{
    if (b2Fixture* f = FindFixture(bindId)) f->SetFriction(value);
}

void CPhysicsObject::SetFixtureDensity(int32_t bindId, float value)
{
    b2Fixture* f = FindFixture(bindId);
    // Box2D stops on a negative or non-finite density.
    if (!f || !(value >= 0.0f) || !std::isfinite(value) || m_pBody->GetWorld()->IsLocked()) return;
    f->SetDensity(value);
    // ResetMassData recomputes the mass from every fixture's density. That mass can fall to 0, and
    // KeepMass then restores it.
    m_pBody->ResetMassData();
    KeepMass();
}

void CPhysicsObject::SetFixtureRestitution(int32_t bindId, float value)
{
    if (b2Fixture* f = FindFixture(bindId)) f->SetRestitution(value);
}

bool CPhysicsObject::RemoveFixture(int32_t bindId)
{
    b2Fixture* f = FindFixture(bindId);
    if (!f || !m_pBody || m_pBody->GetWorld()->IsLocked()) return false;
    // The fixture is forgotten while its pointer is still valid, before Box2D frees it.
    Physics_ForgetFixture(m_pWorld, f);
    m_pBody->DestroyFixture(f);
    // The bind entry is dropped only after the fixture has been destroyed. Its id is never handed
    // out again, because the counter only grows.
    m_BindTable.Delete(bindId, HASH_KEEP_VALUE);
    KeepMass();
    return true;
}

bool CPhysicsObject::SetFixedRotation(bool fixed)
{
    // Box2D recomputes the mass here: not while it steps.
    if (!m_pBody || m_pBody->GetWorld()->IsLocked()) return false;
    m_pBody->SetFixedRotation(fixed);
    KeepMass();
    return true;
}

void CPhysicsObject::KeepMass()
{
    // Box2D leaves a dynamic body whose fixtures give no mass (none left, or
    // all without density) at mass 0, and gravity and forces then no longer
    // move it. Such a body weighs 1 at its origin and turns about nothing.
    if (!m_pBody || m_pBody->GetType() != b2_dynamicBody || m_pBody->GetMass() > 0.0f) return;
    // For example, a dynamic body that has lost its last fixture ends up with mass 1, centre (0,
    // 0) and inertia 0.
    b2MassData data;
    data.mass = 1.0f;
    data.center.SetZero();
    data.I = 0.0f;
    m_pBody->SetMassData(&data);
}
