// The joint table, the joint creators and the numbered joint fields (see
// PhysicsJoint_Class.h).
//
// Box2D stops the process on some joint definitions (a joint of a body with
// itself, a pulley ratio of 0, a gear over other kinds, inverted limits), so
// each creator checks its values first and refuses with a run-time error.
#include "physics/PhysicsJoint_Class.h"

#include <cmath>
#include <cstdio>

#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "script/VM_Error.h"

// The joint records by id; made by the first PhysicsJoint_Create and null again after
// PhysicsJoint_DeleteAll.
Hash<CPhysicsJoint>* g_PhysicsJoints = nullptr;
// The last id handed out. Ids start at 1, and a deleted id is not reused until
// PhysicsJoint_DeleteAll resets this.
static int32_t s_LastJointId = 0;

// ---- the table ----------------------------------------------------------------------------------

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind, float frequency,
                                   float dampingRatio)
{
    // The table appears with the first joint.
    if (!g_PhysicsJoints) g_PhysicsJoints = new Hash<CPhysicsJoint>(512);
    // Box2D builds the joint from the definition at once, so every caller has already checked its
    // values and bodies. The record keeps the world, the Box2D joint, the next id, the joint kind
    // and the spring settings.
    auto* record = new CPhysicsJoint{world, world->m_pWorld->CreateJoint(def), ++s_LastJointId, kind, frequency,
                                     dampingRatio};
    // Distance, wheel and weld joints get their stiffness and damping from frequency and damping
    // ratio here. Other kinds pass zeros, and ApplySpring leaves them untouched.
    record->ApplySpring();
    g_PhysicsJoints->Insert(record->m_ID, record);
    return record;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) { return g_PhysicsJoints ? g_PhysicsJoints->Find(id) : nullptr; }

bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id)
{
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    // An unknown id returns false and changes nothing.
    if (!record) return false;
    // A joint lives in the world its record names; it is destroyed there
    // (never in another room's world), and only while that world exists.
    CPhysicsWorld* own = record->m_pWorld;
    // The Box2D joint is destroyed only when its world is still live and not inside a step.
    // Otherwise only the record goes.
    if (PhysicsWorld_IsLive(own) && !own->m_pWorld->IsLocked()) {
        b2Joint* joint = record->m_pJoint;
        record->m_pJoint = nullptr;
        if (joint) own->m_pWorld->DestroyJoint(joint);
    }
    (void)world;
    // The record is removed and deleted in every case, so the id is gone even when the Box2D joint
    // was left in place.
    g_PhysicsJoints->Delete(id, HASH_DELETE_VALUE);
    return true;
}

CPhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint)
{
    // This is a linear search over all records; a null joint or a missing table finds nothing.
    if (!g_PhysicsJoints || !joint) return nullptr;
    HashIterator<CPhysicsJoint> it;
    for (CPhysicsJoint* r = g_PhysicsJoints->First(it).Value(); r; r = it.Next())
        if (r->m_pJoint == joint) return r;
    return nullptr;
}

void PhysicsJoint_Forget(const b2Joint* joint)
{
    // Only the record is removed; the Box2D joint itself is not destroyed here. A joint without a
    // record changes nothing.
    CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(joint);
    if (record) g_PhysicsJoints->Delete(record->m_ID, HASH_DELETE_VALUE);
}

void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world)
{
    if (!g_PhysicsJoints) return;
    HashIterator<CPhysicsJoint> it;
    CPhysicsJoint* r = g_PhysicsJoints->First(it).Value();
    // The next record is fetched before the current one may be deleted, so the iterator never has
    // to step on from a removed entry.
    while (r) {
        CPhysicsJoint* next = it.Next();
        // Only the records of that world are dropped here; their Box2D joints are not destroyed.
        if (r->m_pWorld == world) g_PhysicsJoints->Delete(r->m_ID, HASH_DELETE_VALUE);
        r = next;
    }
}

void PhysicsJoint_DeleteAll()
{
    // With every joint gone, a game started after this one numbers its
    // joints from the first id again, as this one did.
    s_LastJointId = 0;
    if (!g_PhysicsJoints) return;
    g_PhysicsJoints->DeleteAll(HASH_DELETE_VALUE);
    delete g_PhysicsJoints;
    g_PhysicsJoints = nullptr;
}

// ---- creation -----------------------------------------------------------------------------------

namespace {

// Every refusal by a creator goes through here: a non-fatal run-time error naming the joint kind
// and the reason, cut to 256 bytes.
void Refuse(const char* kind, const char* why)
{
    char text[256];
    std::snprintf(text, sizeof text, "The %s joint cannot be made: %s", kind, why);
    Code_Error_Runtime(text, false);
}

// Returns false on any NaN or infinity in the list.
bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

bool CPhysicsWorld::JointBodiesUsable(CPhysicsObject* a, CPhysicsObject* b, const char* kind)
{
    // Both instances need bodies in this world, so a joint never spans two rooms' worlds.
    if (!a || !b || !a->m_pBody || !b->m_pBody || a->m_pWorld != this || b->m_pWorld != this) {
        Refuse(kind, "both instances need a body in this room's physics world");
        return false;
    }
    // Two objects with the same body are refused, since Box2D stops on a joint of a body with
    // itself.
    if (a->m_pBody == b->m_pBody) {
        Refuse(kind, "an instance cannot be joined to itself");
        return false;
    }
    // Box2D cannot add joints during a step, and this refusal is silent, with no error text.
    if (m_pWorld->IsLocked()) return false;
    // Sleeping bodies are woken so the new joint acts from the next step. This happens only after
    // every check has passed.
    a->Wake();
    b->Wake();
    return true;
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                           bool collide)
{
    // Each creator checks its own values before JointBodiesUsable, so a refused joint wakes no
    // body. The comma expression reports the error and yields -1.
    if (!Finite({ax, ay, bx, by})) return Refuse("distance", "its anchors are not numbers"), -1;
    if (!JointBodiesUsable(a, b, "distance")) return -1;
    b2DistanceJointDef def;
    // Anchors come in room pixels and are multiplied by m_Scale into metres; at m_Scale 0.1 the
    // anchor (100, 50) becomes (10, 5). Initialize takes the joint's length from the anchors'
    // current distance.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(ax * m_Scale, ay * m_Scale), b2Vec2(bx * m_Scale, by * m_Scale));
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_DISTANCE, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide)
{
    if (!Finite({ax, ay, bx, by, maxLength})) return Refuse("rope", "its values are not numbers"), -1;
    if (!JointBodiesUsable(a, b, "rope")) return -1;
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // The anchors are world points, converted into each body's local frame, which is what the
    // definition stores.
    def.localAnchorA = a->m_pBody->GetLocalPoint(b2Vec2(ax * m_Scale, ay * m_Scale));
    def.localAnchorB = b->m_pBody->GetLocalPoint(b2Vec2(bx * m_Scale, by * m_Scale));
    // A maximum length below b2_linearSlop is raised to it; a maximum of 0 becomes b2_linearSlop
    // metres. The rest length equals that maximum.
    const float length = b2Max(maxLength * m_Scale, b2_linearSlop);
    // Slack between 0 and the maximum length, no spring: a rope.
    def.minLength = 0.0f;
    def.maxLength = length;
    def.length = length;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_ROPE, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                           bool enableMotor, bool collide)
{
    if (!Finite({x, y, lower, upper, maxMotorTorque, motorSpeed})) return Refuse("revolute", "its values are not numbers"), -1;
    // The limits are checked before the bodies, since Box2D stops on a lower limit above the upper
    // one; equal limits pass. The angles go to Box2D unconverted.
    if (lower > upper) return Refuse("revolute", "its lower angle lies above its upper angle"), -1;
    if (!JointBodiesUsable(a, b, "revolute")) return -1;
    b2RevoluteJointDef def;
    // Initialize takes the anchor in metres and uses the bodies' present angle difference as the
    // reference angle.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_Scale, y * m_Scale));
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = enableLimit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_REVOLUTE, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool enableLimit, float maxMotorForce,
                                            float motorSpeed, bool enableMotor, bool collide)
{
    if (!Finite({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed}))
        return Refuse("prismatic", "its values are not numbers"), -1;
    // Box2D normalises the axis, so an axis whose squared length is at most b2_epsilon is refused.
    // The axis is a direction and is not scaled.
    if (axisX * axisX + axisY * axisY <= b2_epsilon) return Refuse("prismatic", "its axis has no direction"), -1;
    if (lower > upper) return Refuse("prismatic", "its lower translation lies above its upper translation"), -1;
    if (!JointBodiesUsable(a, b, "prismatic")) return -1;
    b2PrismaticJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_Scale, y * m_Scale), b2Vec2(axisX, axisY));
    // Translations are lengths, so they are scaled to metres like the anchor; the motor force and
    // speed are not.
    def.lowerTranslation = lower * m_Scale;
    def.upperTranslation = upper * m_Scale;
    def.enableLimit = enableLimit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_PRISMATIC, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx,
                                         float gby, float lax, float lay, float lbx, float lby, float ratio, bool collide)
{
    if (!Finite({gax, gay, gbx, gby, lax, lay, lbx, lby, ratio})) return Refuse("pulley", "its values are not numbers"), -1;
    // A zero or negative ratio is refused, since Box2D stops on a ratio of 0.
    if (!(ratio > b2_epsilon)) return Refuse("pulley", "its ratio must be above 0"), -1;
    if (!JointBodiesUsable(a, b, "pulley")) return -1;
    // The ground anchors are room pixels, scaled to metres.
    const b2Vec2 groundA(gax * m_Scale, gay * m_Scale), groundB(gbx * m_Scale, gby * m_Scale);
    // The body anchors are offsets in each body's own frame. They are taken without scaling and
    // turned into world points through the body's transform.
    const b2Vec2 anchorA = b2Mul(a->m_pBody->GetTransform(), b2Vec2(lax, lay));
    const b2Vec2 anchorB = b2Mul(b->m_pBody->GetTransform(), b2Vec2(lbx, lby));
    b2PulleyJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, groundA, groundB, anchorA, anchorB, ratio);
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_PULLEY, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                        bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio, bool collide)
{
    if (!Finite({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio}))
        return Refuse("wheel", "its values are not numbers"), -1;
    // The same axis rule applies as for the prismatic joint.
    if (axisX * axisX + axisY * axisY <= b2_epsilon) return Refuse("wheel", "its axis has no direction"), -1;
    if (!JointBodiesUsable(a, b, "wheel")) return -1;
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_Scale, y * m_Scale), b2Vec2(axisX, axisY));
    def.enableMotor = enableMotor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    // Frequency and damping ratio are not part of the definition. The record holds them, and
    // ApplySpring turns them into stiffness and damping right after creation.
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_WHEEL, frequency, dampingRatio)->m_ID;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide)
{
    if (!Finite({x, y, referenceAngle, frequency, dampingRatio})) return Refuse("weld", "its values are not numbers"), -1;
    if (!JointBodiesUsable(a, b, "weld")) return -1;
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_Scale, y * m_Scale));
    // The angle comes in degrees and is negated on the way to radians, so 90 gives −π/2, about
    // −1.5708.
    def.referenceAngle = -referenceAngle * b2_pi / 180.0f;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_WELD, frequency, dampingRatio)->m_ID;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide)
{
    if (!Finite({x, y, maxForce, maxTorque})) return Refuse("friction", "its values are not numbers"), -1;
    // Negative limits are refused; zero is allowed.
    if (maxForce < 0.0f || maxTorque < 0.0f) return Refuse("friction", "its force and torque may not be negative"), -1;
    if (!JointBodiesUsable(a, b, "friction")) return -1;
    b2FrictionJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_Scale, y * m_Scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_FRICTION, 0.0f, 0.0f)->m_ID;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio)
{
    // Only revolute or prismatic joints that still have their Box2D joint can be geared; Box2D
    // stops on any other kind.
    auto gearable = [](const CPhysicsJoint* j) {
        return j && j->m_pJoint && (j->m_Kind == PHYSICS_JOINT_REVOLUTE || j->m_Kind == PHYSICS_JOINT_PRISMATIC);
    };
    // A joint that fails this is refused silently, returning -1 with no error text.
    if (!gearable(joint1) || !gearable(joint2)) return -1;
    if (!std::isfinite(ratio)) return Refuse("gear", "its ratio is not a number"), -1;
    // Both geared joints must belong to this world, as the bodies must.
    if (joint1->m_pWorld != this || joint2->m_pWorld != this) return Refuse("gear", "its joints belong to another world"), -1;
    if (!JointBodiesUsable(a, b, "gear")) return -1;
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    def.joint1 = joint1->m_pJoint;
    def.joint2 = joint2->m_pJoint;
    def.ratio = ratio;
    // This creator takes no collide argument; collideConnected is always false.
    def.collideConnected = false;
    return PhysicsJoint_Create(this, &def, PHYSICS_JOINT_GEAR, 0.0f, 0.0f)->m_ID;
}

// ---- fields -------------------------------------------------------------------------------------

void CPhysicsJoint::ApplySpring()
{
    // A record whose Box2D joint is gone has nothing to update.
    if (!m_pJoint) return;
    float stiffness = 0.0f, damping = 0.0f;
    b2Body* a = m_pJoint->GetBodyA();
    b2Body* b = m_pJoint->GetBodyB();
    switch (m_Kind) {
    case PHYSICS_JOINT_DISTANCE:
        // b2LinearStiffness computes stiffness and damping from the frequency in hertz, the
        // damping ratio and the two bodies' masses. A frequency of 0 gives a stiffness of 0, so
        // there is no spring.
        b2LinearStiffness(stiffness, damping, m_Frequency, m_DampingRatio, a, b);
        static_cast<b2DistanceJoint*>(m_pJoint)->SetStiffness(stiffness);
        static_cast<b2DistanceJoint*>(m_pJoint)->SetDamping(damping);
        break;
    case PHYSICS_JOINT_WHEEL:
        b2LinearStiffness(stiffness, damping, m_Frequency, m_DampingRatio, a, b);
        static_cast<b2WheelJoint*>(m_pJoint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(m_pJoint)->SetDamping(damping);
        break;
    case PHYSICS_JOINT_WELD:
        // The weld spring is angular, so it uses the bodies' rotational inertia instead of their
        // masses.
        b2AngularStiffness(stiffness, damping, m_Frequency, m_DampingRatio, a, b);
        static_cast<b2WeldJoint*>(m_pJoint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(m_pJoint)->SetDamping(damping);
        break;
    // Other kinds, the rope included, get no stiffness or damping here.
    default: break;
    }
}

void CPhysicsJoint::EnableMotor(bool flag)
{
    if (!m_pJoint) return;
    // Only revolute, prismatic and wheel joints have motors. For any other kind nothing changes
    // and no body is woken.
    switch (m_Kind) {
    case PHYSICS_JOINT_REVOLUTE: static_cast<b2RevoluteJoint*>(m_pJoint)->EnableMotor(flag); break;
    case PHYSICS_JOINT_PRISMATIC: static_cast<b2PrismaticJoint*>(m_pJoint)->EnableMotor(flag); break;
    case PHYSICS_JOINT_WHEEL: static_cast<b2WheelJoint*>(m_pJoint)->EnableMotor(flag); break;
    default: return;
    }
    // Both bodies are woken so a motor that is switched on moves them at once.
    m_pJoint->GetBodyA()->SetAwake(true);
    m_pJoint->GetBodyB()->SetAwake(true);
}

namespace {

float InverseStep(const CPhysicsWorld* world)
{
    // Gives the inverse step Box2D uses to turn impulses into forces and torques. With
    // m_UpdateSpeed 60 it is 1/60, about 0.0167. A null world gives 0, so those readings come out
    // as 0.
    return world ? (float)(1.0 / (double)world->m_UpdateSpeed) : 0.0f;
}

} // namespace

float CPhysicsJoint::GetValue(int32_t field)
{
    b2Joint* j = m_pJoint;
    if (!j) return 0.0f;
    const int32_t k = m_Kind;
    // The joint is only taken as its class once its kind is known.
#define revolute static_cast<b2RevoluteJoint*>(j)
#define prismatic static_cast<b2PrismaticJoint*>(j)
#define wheel static_cast<b2WheelJoint*>(j)
    // Fields are numbered. Each returns 0 for a joint kind that lacks it, and for numbers outside
    // 0 to 24.
    switch (field) {
    // Anchors are read in metres, in world coordinates, with no scaling back to pixels.
    case 0: return j->GetAnchorA().x;
    case 1: return j->GetAnchorA().y;
    case 2: return j->GetAnchorB().x;
    case 3: return j->GetAnchorB().y;
    // Reaction force and torque use the step of the current room's world, while the motor readings
    // below use the joint's own world.
    case 4: return j->GetReactionForce(InverseStep(Physics_CurrentWorld())).x;
    case 5: return j->GetReactionForce(InverseStep(Physics_CurrentWorld())).y;
    case 6: return j->GetReactionTorque(InverseStep(Physics_CurrentWorld()));
    case 7:
        if (k == PHYSICS_JOINT_REVOLUTE) return revolute->GetMotorSpeed();
        if (k == PHYSICS_JOINT_PRISMATIC) return prismatic->GetMotorSpeed();
        if (k == PHYSICS_JOINT_WHEEL) return wheel->GetMotorSpeed();
        return 0.0f;
    case 8:
        if (k == PHYSICS_JOINT_REVOLUTE) return revolute->GetJointAngle();
        // For a weld the reference angle comes back in radians, unlike the degrees of fields 19
        // and 20.
        if (k == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
        return 0.0f;
    case 9:
        if (k == PHYSICS_JOINT_REVOLUTE) return revolute->GetMotorTorque(InverseStep(m_pWorld));
        if (k == PHYSICS_JOINT_WHEEL) return wheel->GetMotorTorque(InverseStep(m_pWorld));
        return 0.0f;
    case 10:
        if (k == PHYSICS_JOINT_REVOLUTE) return revolute->GetMaxMotorTorque();
        if (k == PHYSICS_JOINT_WHEEL) return wheel->GetMaxMotorTorque();
        return 0.0f;
    case 11:
        if (k == PHYSICS_JOINT_PRISMATIC) return prismatic->GetJointTranslation();
        if (k == PHYSICS_JOINT_WHEEL) return wheel->GetJointTranslation();
        return 0.0f;
    case 12:
        if (k == PHYSICS_JOINT_PRISMATIC) return prismatic->GetJointSpeed();
        if (k == PHYSICS_JOINT_WHEEL) return wheel->GetJointLinearSpeed();
        return 0.0f;
    case 13: return k == PHYSICS_JOINT_PRISMATIC ? prismatic->GetMotorForce(InverseStep(m_pWorld)) : 0.0f;
    case 14: return k == PHYSICS_JOINT_PRISMATIC ? prismatic->GetMaxMotorForce() : 0.0f;
    case 15:
        // Field 15 is a distance joint's length, or a pulley's first-side length; field 16 is the
        // pulley's second side.
        if (k == PHYSICS_JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(j)->GetLength();
        if (k == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(j)->GetLengthA();
        return 0.0f;
    case 16: return k == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(j)->GetLengthB() : 0.0f;
    case 17:
        // The spring settings come from the record, not from Box2D, so they read back exactly as
        // they were set.
        return (k == PHYSICS_JOINT_DISTANCE || k == PHYSICS_JOINT_WHEEL || k == PHYSICS_JOINT_WELD) ? m_DampingRatio : 0.0f;
    case 18:
        return (k == PHYSICS_JOINT_DISTANCE || k == PHYSICS_JOINT_WHEEL || k == PHYSICS_JOINT_WELD) ? m_Frequency : 0.0f;
    // The limits are stored in radians and returned in degrees, so π/2 reads as 90.
    case 19: return k == PHYSICS_JOINT_REVOLUTE ? (float)(revolute->GetLowerLimit() * 180.0f / b2_pi) : 0.0f;
    case 20: return k == PHYSICS_JOINT_REVOLUTE ? (float)(revolute->GetUpperLimit() * 180.0f / b2_pi) : 0.0f;
    case 21: return k == PHYSICS_JOINT_REVOLUTE ? (revolute->IsLimitEnabled() ? 1.0f : 0.0f) : 0.0f;
    // A rope's maximum length, in metres.
    case 22: return k == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() : 0.0f;
    case 23: return k == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0.0f;
    case 24: return k == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
#undef revolute
#undef prismatic
#undef wheel
}

void CPhysicsJoint::SetValue(int32_t field, float value)
{
    b2Joint* j = m_pJoint;
    // Non-finite values and records without a Box2D joint are ignored. Fields not handled below
    // cannot be written, such as the anchors, the reactions and readings like angle or speed.
    if (!j || !std::isfinite(value)) return;
    const int32_t k = m_Kind;
#define revolute static_cast<b2RevoluteJoint*>(j)
    const bool spring = k == PHYSICS_JOINT_DISTANCE || k == PHYSICS_JOINT_WHEEL || k == PHYSICS_JOINT_WELD;
    switch (field) {
    case 7:
        // The bodies are woken before the speed changes, so a sleeping body starts moving.
        if (k != PHYSICS_JOINT_REVOLUTE && k != PHYSICS_JOINT_PRISMATIC && k != PHYSICS_JOINT_WHEEL) return;
        j->GetBodyA()->SetAwake(true);
        j->GetBodyB()->SetAwake(true);
        if (k == PHYSICS_JOINT_REVOLUTE) revolute->SetMotorSpeed(value);
        else if (k == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
        else static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
        return;
    case 10:
        if (k == PHYSICS_JOINT_REVOLUTE) revolute->SetMaxMotorTorque(value);
        else if (k == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (k == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
        return;
    case 15:
        if (k == PHYSICS_JOINT_DISTANCE) {
            auto* d = static_cast<b2DistanceJoint*>(j);
            // A fixed-length joint keeps its limits at its length.
            float length = d->SetLength(value);
            // SetLength returns the clamped length, at least b2_linearSlop. The minimum is lowered
            // first because Box2D clamps the maximum to at least the current minimum. With limits
            // 5..5 and a new length 2, the maximum would otherwise stay at 5. Only then does the
            // minimum rise to the new length.
            d->SetMinLength(0.0f);
            d->SetMaxLength(length);
            d->SetMinLength(length);
        }
        return;
    case 17:
        // Only spring kinds take a damping ratio or frequency. The new value is stored, and
        // ApplySpring recomputes stiffness and damping at once.
        if (spring) {
            m_DampingRatio = value;
            ApplySpring();
        }
        return;
    case 18:
        if (spring) {
            m_Frequency = value;
            ApplySpring();
        }
        return;
    case 19:
    case 20:
        if (k == PHYSICS_JOINT_REVOLUTE) {
            // The unchanged limit is read back so the new one can be checked against it. Setting
            // the lower limit to 90 degrees (about 1.571 radians) while the upper is 0.5 radians
            // is refused, and both limits stay as they were.
            float lower = revolute->GetLowerLimit(), upper = revolute->GetUpperLimit();
            float radians = value * b2_pi / 180.0f;
            if (field == 19) lower = radians;
            else upper = radians;
            // Box2D stops on limits in the wrong order.
            if (lower > upper) {
                Code_Error_Runtime("The revolute joint's lower limit cannot lie above its upper limit", false);
                return;
            }
            revolute->SetLimits(lower, upper);
        }
        return;
    case 21:
        // Any value above 0.5 enables the limit, so 1 enables it and 0 disables it.
        if (k == PHYSICS_JOINT_REVOLUTE) revolute->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (k == PHYSICS_JOINT_ROPE) {
            auto* d = static_cast<b2DistanceJoint*>(j);
            // SetMaxLength returns the maximum after Box2D's clamp to at least the minimum length,
            // and the rest length is set to that value.
            float length = d->SetMaxLength(value);
            d->SetLength(length);
        }
        return;
    case 23:
        // Negative values are ignored without an error here, unlike the refusal when the joint is
        // made.
        if (k == PHYSICS_JOINT_FRICTION && value >= 0.0f) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
        return;
    case 24:
        if (k == PHYSICS_JOINT_FRICTION && value >= 0.0f) static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
        return;
    default: return;
    }
#undef revolute
}
