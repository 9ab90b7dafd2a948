// The physics variables of instances (phy_*): the body of the instance's
// physics object read and written in room units, pixels, degrees and steps.
// They fail (false) when there is nothing to read or write: no physics
// object, or for the ones that convert units, no world in the room.
#include "builtins/physics/Variable_Physics.h"

#include <cmath>

#include "builtins/Register.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "base/Value.h"
#include "script/Code_Variable.h"

namespace {

// π as the physics code uses it: in single precision.
constexpr float kPi = 3.14159265358979323846f;

// Returns null when the instance is null, when it has no physics object, or when the object has no
// Box2D body. The physics object is kept untyped in the instance's extra data and is cast here.
b2Body* BodyOf(CInstance* inst)
{
    auto* object = inst ? static_cast<CPhysicsObject*>(inst->Extra().m_pPhysicsBody) : nullptr;
    return object ? object->m_pBody : nullptr;
}

// Returns the physics object only when it has a body. The setters call it after NEEDS_BODY has
// passed, so there it is never null.
CPhysicsObject* ObjectOf(CInstance* inst)
{
    auto* object = inst ? static_cast<CPhysicsObject*>(inst->Extra().m_pPhysicsBody) : nullptr;
    return object && object->m_pBody ? object : nullptr;
}

// Returns true so that each getter can store its value and report success in one return statement.
bool Real(SValue* out, double d)
{
    SValue_SetReal(out, d);
    return true;
}

double In(const SValue* v) { return SValue_ToReal(v); }

// The current room's steps per second, or 0.0 when there is no current room.
float RoomSpeed() { return g_CurrentRoom ? (float)g_CurrentRoom->room_speed : 0.0f; }

} // namespace

// Declares `body` in the calling getter or setter and returns false from it when the instance has
// no body.
#define NEEDS_BODY                   \
    b2Body* body = BodyOf(inst);     \
    if (!body) return false
// Adds to NEEDS_BODY the room's world and `s`, its scale. Body units divided by s give room units,
// and room units times s give body units. For example, with s = 0.1 a body x of 3.2 reads as 32.
#define NEEDS_SCALED                                      \
    NEEDS_BODY;                                           \
    CPhysicsWorld* world = Physics_CurrentWorld();        \
    if (!world) return false;                             \
    const float s = world->m_Scale

// Converts to room units by dividing by the scale.
bool GV_PhyPositionX(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetPosition().x / s);
}
// Writes through the physics object rather than the body directly and keeps the current y. For
// example, 32 * s with s = 0.1 stores 3.2.
bool SV_PhyPositionX(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetPosition((float)(In(v) * s), body->GetPosition().y);
    return true;
}
bool GV_PhyPositionY(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetPosition().y / s);
}
// Same as the x setter, with the roles of x and y swapped.
bool SV_PhyPositionY(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetPosition(body->GetPosition().x, (float)(In(v) * s));
    return true;
}

// Converts Box2D radians to degrees in single precision. For example, an angle of kPi/2 reads as
// 90.
bool GV_PhyRotation(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, (float)(body->GetAngle() * 180.0f / kPi));
}
// Passes the value, cast to float and not converted from degrees here, to the object's
// SetRotation, unlike the getter, which converts from radians.
bool SV_PhyRotation(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    ObjectOf(inst)->SetRotation((float)In(v));
    return true;
}

// Converts radians per second to degrees per second. For example, kPi rad/s reads as 180.
bool GV_PhyAngularVelocity(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, (float)(body->GetAngularVelocity() * 180.0f / kPi));
}
bool SV_PhyAngularVelocity(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    ObjectOf(inst)->SetAngularVelocity((float)In(v));
    return true;
}

// Box2D velocity is per second. Dividing by s gives room units per second.
bool GV_PhyLinearVelocityX(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetLinearVelocity().x / s);
}
// Replaces only the x component and keeps the body's current y velocity.
bool SV_PhyLinearVelocityX(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetLinearVelocity((float)(In(v) * s), body->GetLinearVelocity().y);
    return true;
}
bool GV_PhyLinearVelocityY(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetLinearVelocity().y / s);
}
bool SV_PhyLinearVelocityY(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetLinearVelocity(body->GetLinearVelocity().x, (float)(In(v) * s));
    return true;
}

// Converts to room units per step by dividing by the scale and then by the room speed. For
// example, 3 body units/s with s = 0.1 is 30 per second, and at room_speed 30 that is 1 per step.
bool GV_PhySpeedX(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetLinearVelocity().x / s / RoomSpeed());
}
// The inverse of the getter: 1 per step * 0.1 * 30 stores 3 body units per second.
bool SV_PhySpeedX(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetLinearVelocity((float)(In(v) * s * RoomSpeed()), body->GetLinearVelocity().y);
    return true;
}
bool GV_PhySpeedY(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetLinearVelocity().y / s / RoomSpeed());
}
bool SV_PhySpeedY(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_SCALED;
    ObjectOf(inst)->SetLinearVelocity(body->GetLinearVelocity().x, (float)(In(v) * s * RoomSpeed()));
    return true;
}

// The length of the per-step velocity, computed in float. For example, vx = 3 and vy = 4 give 5.
bool GV_PhySpeed(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    const float r = RoomSpeed();
    const float vx = body->GetLinearVelocity().x / s / r;
    const float vy = body->GetLinearVelocity().y / s / r;
    return Real(out, std::sqrt(vx * vx + vy * vy));
}
// A read-only variable: writing always fails.
bool SV_PhySpeed(CInstance*, int32_t, const SValue*) { return false; }

// Damping needs no unit conversion, so it is read and written as Box2D holds it.
bool GV_PhyAngularDamping(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->GetAngularDamping());
}
bool SV_PhyAngularDamping(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    body->SetAngularDamping((float)In(v));
    return true;
}
bool GV_PhyLinearDamping(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->GetLinearDamping());
}
bool SV_PhyLinearDamping(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    body->SetLinearDamping((float)In(v));
    return true;
}

// Box2D's flag is reported as 1 or 0.
bool GV_PhyBullet(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->IsBullet() ? 1.0 : 0.0);
}
// Only values above 0.5 turn the flag on. For example, 1 turns it on, while 0.5 and 0 turn it off.
bool SV_PhyBullet(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    body->SetBullet(In(v) > 0.5);
    return true;
}
bool GV_PhyFixedRotation(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->IsFixedRotation() ? 1.0 : 0.0);
}
// Goes through the physics object and fails both when there is no body and when SetFixedRotation
// itself returns false.
bool SV_PhyFixedRotation(CInstance* inst, int32_t, const SValue* v)
{
    CPhysicsObject* object = ObjectOf(inst);
    return object && object->SetFixedRotation(In(v) > 0.5);
}
bool GV_PhyActive(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->IsEnabled() ? 1.0 : 0.0);
}
// The body cannot be enabled or disabled while its world is locked, as it is during a Box2D step.
// The write then fails and changes nothing.
bool SV_PhyActive(CInstance* inst, int32_t, const SValue* v)
{
    NEEDS_BODY;
    if (body->GetWorld()->IsLocked()) return false;
    body->SetEnabled(In(v) > 0.5);
    return true;
}

// Mass is reported in Box2D units, unscaled.
bool GV_PhyMass(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->GetMass());
}
bool SV_PhyMass(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyInertia(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    // Box2D's inertia is already about the body origin: the inertia about
    // the centre of mass plus mass times the squared centre distance.
    return Real(out, body->GetInertia());
}
bool SV_PhyInertia(CInstance*, int32_t, const SValue*) { return false; }
// The centre of mass in world coordinates, converted to room units like the position.
bool GV_PhyComX(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetWorldCenter().x / s);
}
bool SV_PhyComX(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyComY(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, body->GetWorldCenter().y / s);
}
bool SV_PhyComY(CInstance*, int32_t, const SValue*) { return false; }
// Reads 1 only for a dynamic body. A static body reads 0 here and 0 for phy_kinematic.
bool GV_PhyDynamic(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->GetType() == b2_dynamicBody ? 1.0 : 0.0);
}
bool SV_PhyDynamic(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyKinematic(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->GetType() == b2_kinematicBody ? 1.0 : 0.0);
}
bool SV_PhyKinematic(CInstance*, int32_t, const SValue*) { return false; }
// The inverse of Box2D's awake flag: 1 while the body sleeps.
bool GV_PhySleeping(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_BODY;
    return Real(out, body->IsAwake() ? 0.0 : 1.0);
}
bool SV_PhySleeping(CInstance*, int32_t, const SValue*) { return false; }
// The previous position kept by the physics object, in body units, converted to room units.
bool GV_PhyPositionXprevious(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, ObjectOf(inst)->m_PreviousX / s);
}
bool SV_PhyPositionXprevious(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyPositionYprevious(CInstance* inst, int32_t, SValue* out)
{
    NEEDS_SCALED;
    return Real(out, ObjectOf(inst)->m_PreviousY / s);
}
bool SV_PhyPositionYprevious(CInstance*, int32_t, const SValue*) { return false; }

// The collision variables need only the room's world: outside a physics
// collision event they read 0 or fail.
bool GV_PhyCollisionPoints(CInstance* inst, int32_t, SValue* out)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    // Asks the world how many contact points it holds for this instance.
    return Real(out, world->GetCollisionPointCount(inst));
}
bool SV_PhyCollisionPoints(CInstance*, int32_t, const SValue*) { return false; }

namespace {

// Shared by the four point and normal getters. `index` is the variable's array index, `normal`
// picks normals over points, and `wantY` picks the component. It fails when the world reports no
// value for that index. Values are returned as the world gives them, without being divided by the
// scale here.
bool CollisionValue(CInstance* inst, int32_t index, SValue* out, bool normal, bool wantY)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    float x, y;
    const bool ok = normal ? world->GetCollisionNormal(inst, index, &x, &y) : world->GetCollisionPoint(inst, index, &x, &y);
    if (!ok) return false;
    return Real(out, wantY ? y : x);
}

} // namespace

// Collision point x for array index i.
bool GV_PhyCollisionX(CInstance* inst, int32_t i, SValue* out) { return CollisionValue(inst, i, out, false, false); }
bool SV_PhyCollisionX(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyCollisionY(CInstance* inst, int32_t i, SValue* out) { return CollisionValue(inst, i, out, false, true); }
bool SV_PhyCollisionY(CInstance*, int32_t, const SValue*) { return false; }
// Collision normal x for array index i.
bool GV_PhyColNormalX(CInstance* inst, int32_t i, SValue* out) { return CollisionValue(inst, i, out, true, false); }
bool SV_PhyColNormalX(CInstance*, int32_t, const SValue*) { return false; }
bool GV_PhyColNormalY(CInstance* inst, int32_t i, SValue* out) { return CollisionValue(inst, i, out, true, true); }
bool SV_PhyColNormalY(CInstance*, int32_t, const SValue*) { return false; }

// Uses the same .inc list as the header. Each entry registers its script name with its GV_ and SV_
// function, so the declarations and registrations stay in step.
void Variable_RegisterPhysicsVars()
{
#define FW_PHYSICS_VARIABLE(name, text) Variable_RegisterBuiltIn(text, GV_##name, SV_##name);
#include "builtins/physics/Variable_Physics.inc"
#undef FW_PHYSICS_VARIABLE
}
