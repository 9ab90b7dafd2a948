// The physics built-ins: the world of the current room, fixtures, bodies
// and joints. The handlers check what they need (a room, its world, the
// calling instance's physics object, an existing fixture or joint), convert
// pixels and degrees and call the physics classes, which do the work.
//
// Arguments are read as the number each value holds, without a kind check;
// ids, operands and fields are rounded to the nearest integer (halves to
// even); a flag is true above 0.5. Every error is a non-fatal run-time error.
#include <cmath>
#include <cstdio>

#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "builtins/physics/Function_Physics.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsJoint_Class.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// The default text of NeedWorld, and what the joint creators report whenever no world exists.
const char* const kNoWorld = "The current room does not have a physics world representation";
const char* const kNoBody = "The instance does not have an associated physics representation";
const char* const kNoFixture = "The physics fixture does not exist";
const char* const kNoJoint = "A joint does not exist";
// Used by fixture binding and fixture removal, which check the world before looking at any
// instance.
const char* const kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
// Reported by the world handlers that check for a room before they check for a world.
const char* const kNoRoom = "No room is available to create a physics world for";

// A flag of the joint creators: rounded first, true from 1.
bool JointFlag(const SValue* args, int32_t i) { return Arg_RoundOrZero(args, i) > 0; }

// Every report is non-fatal; each handler returns by itself after reporting, and Error returns
// void, so "return Error(...)" ends a handler in one statement.
void Error(const char* text) { Code_Error_Runtime(text, false); }
void Set(SValue* result, double d) { SValue_SetReal(result, d); }

// May be null; callers that can do without a world use this directly instead of NeedWorld.
CPhysicsWorld* World() { return Physics_CurrentWorld(); }
// Reports the given text and still returns the null pointer, so each caller must test the result
// before using it.
CPhysicsWorld* NeedWorld(const char* text = kNoWorld)
{
    CPhysicsWorld* w = World();
    if (!w) Error(text);
    return w;
}
// An instance counts as having a physics object only when the extra slot holds one and that object
// has a body; neither a null instance nor a body-less object reports anything here.
CPhysicsObject* ObjectOf(CInstance* inst)
{
    auto* object = inst ? static_cast<CPhysicsObject*>(inst->Extra().m_pPhysicsBody) : nullptr;
    return object && object->m_pBody ? object : nullptr;
}
// Reports kNoBody when the calling instance, or a null self, has no usable physics object.
CPhysicsObject* NeedBody(CInstance* self)
{
    CPhysicsObject* o = ObjectOf(self);
    if (!o) Error(kNoBody);
    return o;
}
// The fixture id is always argument 0 in the handlers that use this.
CPhysicsFixture* NeedFixture(const SValue* args)
{
    CPhysicsFixture* f = PhysicsFixture_Find(Arg_RoundOrZero(args, 0));
    if (!f) Error(kNoFixture);
    return f;
}
// Deleted or deactivated instances are skipped by ForEachTarget; a null pointer counts as not
// live.
bool Live(const CInstance* inst) { return inst && !inst->m_Deleted && !inst->m_Deactivated; }

// Visits the instances a target operand names: -3 every live instance of the
// room, an id the instance, otherwise the live instances of the object with
// its descendants. The visitor returns false to stop the walk.
template <typename Visit>
void ForEachTarget(int32_t target, Visit visit)
{
    // Without a current room nothing is visited, so callers keep their default results.
    if (!g_CurrentRoom) return;
    if (target == -3) {
        // The next link is read before the visitor runs, so the walk never follows the link of an
        // instance the visitor has just handled.
        CInstance* next = nullptr;
        for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = next) {
            next = i->m_pNext;
            if (Live(i) && !visit(i)) return;
        }
        return;
    }
    // Every target other than -3 is looked up as an object index; the callers here deal with ids
    // at or above INSTANCE_ID_BASE before calling, and an index naming no object visits nothing.
    CObjectFW* object = Object_FindByIndex(target);
    if (!object) return;
    // The walk covers the object's recursive instance list, with the same save-the-next-link order
    // as the room walk above.
    for (SObjectInstanceNode* n = object->m_InstancesRecursive.m_pFirst; n;) {
        SObjectInstanceNode* next = n->m_pNext;
        if (Live(n->m_pInstance) && !visit(n->m_pInstance)) return;
        n = next;
    }
}

// ---- world ----

FW_BUILTIN(F_PhysicsWorldCreate)
{
    // The room is checked first, so with no room the report is kNoRoom and nothing else runs.
    if (!g_CurrentRoom) return Error(kNoRoom);
    const float scale = Arg_FloatOrZero(args, 0);
    // The negated comparison rejects NaN as well as 0 and negatives, and isfinite rejects
    // infinity, so only a positive finite scale goes on.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return Error("The physics world scale must be above 0");
    // An existing world is kept: only its scale changes, and its update speed is reset to the
    // room's speed.
    if (auto* w = World()) {
        w->m_Scale = scale;
        w->m_UpdateSpeed = g_CurrentRoom->room_speed;
        return;
    }
    // The new world is stored on the room and starts with the room's speed as its update speed.
    g_CurrentRoom->m_pPhysicsWorld = new CPhysicsWorld(scale, g_CurrentRoom->room_speed);
}

FW_BUILTIN(F_PhysicsWorldGravity)
{
    // The room is checked before the world, so a missing room reports kNoRoom rather than
    // kNoWorld.
    if (!g_CurrentRoom) return Error(kNoRoom);
    if (auto* w = NeedWorld()) w->SetGravity(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(F_PhysicsWorldUpdateSpeed)
{
    if (!g_CurrentRoom) return Error(kNoRoom);
    // The speed is rounded, so 59.5 becomes 60 and 60.5 also becomes 60 (halves to even).
    if (auto* w = NeedWorld()) w->m_UpdateSpeed = Arg_RoundOrZero(args, 0);
}

FW_BUILTIN(F_PhysicsWorldUpdateIterations)
{
    if (!g_CurrentRoom) return Error(kNoRoom);
    // Iterations are rounded like the update speed; no range check is made here.
    if (auto* w = NeedWorld()) w->m_Iterations = Arg_RoundOrZero(args, 0);
}

FW_BUILTIN(F_PhysicsWorldDrawDebug)
{
    // The only argument in this file read by truncation instead of rounding, so 1.9 gives 1; there
    // is no room check, so a missing room shows as kNoWorld.
    if (auto* w = NeedWorld()) w->DrawDebug(Arg_TruncOrZero(args, 0));
}

FW_BUILTIN(F_PhysicsPauseEnable)
{
    // This handler passes its own prefixed text in place of the default, and the flag is true only
    // above 0.5.
    if (auto* w = NeedWorld("physics_pause_enable() The current room does not have a physics world representation"))
        w->m_Paused = Arg_BoolAboveOrFalse(args, 0);
}

// ---- fixtures ----

FW_BUILTIN(F_PhysicsFixtureCreate)
{
    // No world or room is needed to create a fixture; the result is the new fixture's id.
    Set(result, PhysicsFixture_Create()->m_ID);
}

// The fixture comes from argument 0; a missing one is reported and the statement is skipped,
// otherwise the statement runs with f in scope.
#define FIXTURE_SETTER(name, statement)                                           \
    FW_BUILTIN(name)                                                              \
    {                                                                             \
        CPhysicsFixture* f = NeedFixture(args);                                   \
        if (!f) return;                                                           \
        statement;                                                                \
    }

// The kinematic setter reads no value and always sets true; the collision group keeps the low 16
// bits of the rounded value as a signed number, so 65535 becomes -1 and 40000 becomes -25536.
FIXTURE_SETTER(F_PhysicsFixtureSetKinematic, f->m_Kinematic = true)
FIXTURE_SETTER(F_PhysicsFixtureSetAwake, f->m_Awake = Arg_BoolAboveOrFalse(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetDensity, f->m_Def.density = Arg_FloatOrZero(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetRestitution, f->m_Def.restitution = Arg_FloatOrZero(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetFriction, f->m_Def.friction = Arg_FloatOrZero(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetCollisionGroup,
               f->m_Def.filter.groupIndex = (int16_t)(uint16_t)(Arg_RoundOrZero(args, 1) & 0xFFFF))
FIXTURE_SETTER(F_PhysicsFixtureSetSensor, f->m_Def.isSensor = Arg_BoolAboveOrFalse(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetLinearDamping, f->m_LinearDamping = Arg_FloatOrZero(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetAngularDamping, f->m_AngularDamping = Arg_FloatOrZero(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetPolygonShape, f->SetPolygonShape())
FIXTURE_SETTER(F_PhysicsFixtureSetChainShape, f->SetChainShape(Arg_BoolAboveOrFalse(args, 1)))

FW_BUILTIN(F_PhysicsFixtureSetCircleShape)
{
    // The world is only asked for once the fixture is found, so one call reports at most one
    // error; the radius is multiplied by the world scale.
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    if (w) f->SetCircleShape(Arg_FloatOrZero(args, 1) * w->m_Scale);
}

FW_BUILTIN(F_PhysicsFixtureSetBoxShape)
{
    // Both sizes are multiplied by the world scale; with scale 0.1, sizes of 32 and 16 reach the
    // fixture as 3.2 and 1.6.
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    if (w) f->SetBoxShape(Arg_FloatOrZero(args, 1) * w->m_Scale, Arg_FloatOrZero(args, 2) * w->m_Scale);
}

FW_BUILTIN(F_PhysicsFixtureSetEdgeShape)
{
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    if (w) {
        // All four coordinates are multiplied by the same scale, read once from the world.
        const float s = w->m_Scale;
        f->SetEdgeShape(Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2) * s, Arg_FloatOrZero(args, 3) * s,
                        Arg_FloatOrZero(args, 4) * s);
    }
}

FW_BUILTIN(F_PhysicsFixtureAddPoint)
{
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    // A point is only reported as refused when the fixture and the world both exist and AddPoint
    // itself returns false.
    if (w && !f->AddPoint(Arg_FloatOrZero(args, 1) * w->m_Scale, Arg_FloatOrZero(args, 2) * w->m_Scale))
        Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Gives the world's bind result, or -1 after any report; the fixture is checked first, then the
// world, then the target.
double BindFixtureToTarget(int32_t fixtureId, int32_t target, CInstance* self, float ox, float oy)
{
    CPhysicsFixture* f = PhysicsFixture_Find(fixtureId);
    if (!f) {
        Error(kNoFixture);
        return -1;
    }
    CPhysicsWorld* w = World();
    if (!w) {
        Error(kNoBindWorld);
        return -1;
    }
    // -1 stands for the caller only when there is one; without a self it goes on as an object
    // index.
    if (target == -1 && self) target = self->id;
    // An id at or above INSTANCE_ID_BASE names one instance, whose lookup failure is reported with
    // text that starts with blanks and carries no id.
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(target);
        if (!inst) {
            Error("  is not valid.");
            return -1;
        }
        return w->BindFixture(f, inst, ox, oy);
    }
    // For -3 or an object index, each live instance is bound in turn and the visitor never stops
    // the walk; the result is the last bind, or -1 when nothing was visited.
    double last = -1;
    ForEachTarget(target, [&](CInstance* inst) {
        last = w->BindFixture(f, inst, ox, oy);
        return true;
    });
    return last;
}

FW_BUILTIN(F_PhysicsFixtureBind)
{
    // The plain bind uses a zero offset.
    Set(result, BindFixtureToTarget(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), self, 0.0f, 0.0f));
}

FW_BUILTIN(F_PhysicsFixtureBindExt)
{
    // The offsets at arguments 2 and 3 are passed as given, without the world scale.
    Set(result, BindFixtureToTarget(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), self,
                                    Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3)));
}

FW_BUILTIN(F_PhysicsFixtureDelete)
{
    // No fixture or world check is made here, so no error is reported for an unknown id.
    PhysicsFixture_Delete(Arg_RoundOrZero(args, 0));
}

// ---- bodies ----

// The calling instance's physics object and, where asked, the world.
#define BODY_WITH_WORLD                     \
    CPhysicsObject* o = NeedBody(self);     \
    if (!o) return;                         \
    CPhysicsWorld* w = NeedWorld();         \
    if (!w) return;                         \
    const float s = w->m_Scale

FW_BUILTIN(F_PhysicsApplyForce)
{
    // The body is checked before the world, so an instance without a body reports kNoBody even
    // when the room has no world.
    BODY_WITH_WORLD;
    // Arguments 0 and 1 are multiplied by the world scale; arguments 2 and 3 are passed as given.
    o->ApplyForce(Arg_FloatOrZero(args, 0) * s, Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2),
                  Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_PhysicsApplyImpulse)
{
    BODY_WITH_WORLD;
    o->ApplyImpulse(Arg_FloatOrZero(args, 0) * s, Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2),
                    Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_PhysicsApplyAngularImpulse)
{
    BODY_WITH_WORLD;
    (void)s;
    // The macro still requires a world even though the scale is not used here.
    o->ApplyAngularImpulse(Arg_FloatOrZero(args, 0));
}
FW_BUILTIN(F_PhysicsApplyLocalForce)
{
    BODY_WITH_WORLD;
    // Uses the same scaling split as the world-frame force: the first two arguments scaled, the
    // last two not.
    o->ApplyLocalForce(Arg_FloatOrZero(args, 0) * s, Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2),
                       Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_PhysicsApplyLocalImpulse)
{
    BODY_WITH_WORLD;
    o->ApplyLocalImpulse(Arg_FloatOrZero(args, 0) * s, Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2),
                         Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_PhysicsApplyTorque)
{
    // Needs only the body, so torque works without the world check that the other appliers make.
    if (CPhysicsObject* o = NeedBody(self)) o->ApplyTorque(Arg_FloatOrZero(args, 0));
}
FW_BUILTIN(F_PhysicsMassProperties)
{
    BODY_WITH_WORLD;
    // Arguments 1 and 2 are scaled and arguments 0 and 3 are not; a false result from
    // SetMassProperties is reported.
    if (!o->SetMassProperties(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1) * s, Arg_FloatOrZero(args, 2) * s,
                              Arg_FloatOrZero(args, 3)))
        Error("The mass properties cannot be used: the inertia must exceed the mass times the squared centre distance");
}

FW_BUILTIN(F_PhysicsDrawDebug)
{
    // A world is required, but a caller without a body draws nothing and reports nothing.
    CPhysicsWorld* w = NeedWorld();
    if (!w) return;
    // The reciprocal of the scale is worked out in double and then narrowed, so a scale of 0.1
    // passes 10.
    if (CPhysicsObject* o = ObjectOf(self)) o->DrawDebug((float)(1.0 / (double)w->m_Scale));
}

// Places the caller's shapes at the given transform and the other's at its body's current
// transform; the result is true as soon as any pair of fixtures overlaps, with each shape tested
// at child index 0.
bool TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle)
{
    CPhysicsObject* a = ObjectOf(self);
    CPhysicsObject* b = ObjectOf(other);
    // A missing physics object on either side gives false with no report.
    if (!a || !b) return false;
    const b2Transform xfA(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xfB = b->m_pBody->GetTransform();
    for (b2Fixture* fa = a->m_pBody->GetFixtureList(); fa; fa = fa->GetNext())
        for (b2Fixture* fb = b->m_pBody->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xfA, xfB)) return true;
    return false;
}

FW_BUILTIN(F_PhysicsTestOverlap)
{
    if (!NeedBody(self)) return;
    int32_t target = Arg_RoundOrZero(args, 3);
    // -1 becomes the caller itself, so the caller is tested against its own body at the given
    // pose.
    if (target == -1 && self) target = self->id;
    CPhysicsWorld* w = NeedWorld();
    if (!w) return;
    const float x = Arg_FloatOrZero(args, 0) * w->m_Scale, y = Arg_FloatOrZero(args, 1) * w->m_Scale;
    // Degrees become radians in double before narrowing, so 90 gives pi/2.
    const float angle = (float)(Arg_RealOrZero(args, 2) * b2_pi / 180.0);
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(target);
        if (!inst) return Error("physics_test_overlap:   is not valid.");
        // Gives 1 or 0 for the single named instance.
        Set(result, TestOverlap(self, inst, x, y, angle) ? 1 : 0);
        return;
    }
    bool hit = false;
    ForEachTarget(target, [&](CInstance* inst) {
        hit = TestOverlap(self, inst, x, y, angle);
        // The visitor returns false on the first overlap, which ends the walk.
        return !hit;
    });
    // Only a hit writes the result on the group path.
    if (hit) Set(result, 1);
}

FW_BUILTIN(F_PhysicsRemoveFixture)
{
    // The result starts as -1, so every error path and every target without a physics object
    // leaves -1.
    Set(result, -1);
    if (!World()) return Error(kNoBindWorld);
    int32_t target = Arg_RoundOrZero(args, 0);
    const int32_t bindId = Arg_RoundOrZero(args, 1);
    if (target == -1 && self) target = self->id;
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(target);
        if (!inst) return Error("  is not valid.");
        // An instance without a physics object leaves the -1.
        if (CPhysicsObject* o = ObjectOf(inst)) Set(result, o->RemoveFixture(bindId) ? 1 : 0);
        return;
    }
    ForEachTarget(target, [&](CInstance* inst) {
        // On the group path each instance with a physics object overwrites the result, so the last
        // such instance decides it.
        if (CPhysicsObject* o = ObjectOf(inst)) Set(result, o->RemoveFixture(bindId) ? 1 : 0);
        return true;
    });
}

// The result is -1 first; the getter reads the fixture named by argument 0 on the calling
// instance's object.
#define FIXTURE_GETTER(name, method)                                        \
    FW_BUILTIN(name)                                                              \
    {                                                                        \
        Set(result, -1);                                                     \
        if (CPhysicsObject* o = NeedBody(self)) Set(result, o->method(Arg_RoundOrZero(args, 0))); \
    }
// Argument 0 names the fixture on the caller's object; argument 1 is the new value, read as a
// float.
#define FIXTURE_VALUE_SETTER(name, method)                                  \
    FW_BUILTIN(name)                                                        \
    {                                                                        \
        if (CPhysicsObject* o = NeedBody(self)) o->method(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1)); \
    }

// All six handlers work only on the calling instance's own object and report kNoBody when it has
// none.
FIXTURE_GETTER(F_PhysicsGetFriction, GetFixtureFriction)
FIXTURE_GETTER(F_PhysicsGetDensity, GetFixtureDensity)
FIXTURE_GETTER(F_PhysicsGetRestitution, GetFixtureRestitution)
FIXTURE_VALUE_SETTER(F_PhysicsSetFriction, SetFixtureFriction)
FIXTURE_VALUE_SETTER(F_PhysicsSetDensity, SetFixtureDensity)
FIXTURE_VALUE_SETTER(F_PhysicsSetRestitution, SetFixtureRestitution)

// ---- joints ----

// An instance operand of the joint creators: -1 the caller, -2 the other
// instance, below INSTANCE_ID_BASE the first instance of that object, else by id.
CInstance* JointInstance(int32_t operand, CInstance* self, CInstance* other)
{
    // -1 and -2 are tested first, so they never reach the object lookup below.
    if (operand == -1) return self;
    if (operand == -2) return other;
    // Below INSTANCE_ID_BASE the first node holding an instance is taken, without the deleted or
    // deactivated check that ForEachTarget makes.
    if (operand < INSTANCE_ID_BASE) {
        CObjectFW* object = Object_FindByIndex(operand);
        if (!object) return nullptr;
        for (SObjectInstanceNode* n = object->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (n->m_pInstance) return n->m_pInstance;
        return nullptr;
    }
    return Instance_Lookup(operand);
}

// Finds both instances of a creator and their physics objects; reports and
// gives false when one is missing.
bool JointPair(SValue* args, CInstance* self, CInstance* other, const char* noBody, CPhysicsObject** a,
               CPhysicsObject** b, CPhysicsWorld** w)
{
    // The two instance operands are always arguments 0 and 1 of every creator.
    const int32_t opA = Arg_RoundOrZero(args, 0), opB = Arg_RoundOrZero(args, 1);
    CInstance* ia = JointInstance(opA, self, other);
    CInstance* ib = JointInstance(opB, self, other);
    char text[128];
    if (!ia || !ib) {
        // When only the second instance is missing its operand is printed; otherwise, including
        // when both are missing, the first one is.
        std::snprintf(text, sizeof text, "Unable to find instance: %d", ia ? opB : opA);
        Error(text);
        return false;
    }
    *a = ObjectOf(ia);
    *b = ObjectOf(ib);
    *w = World();
    // The physics objects are checked before the world; if the world is also missing, the report
    // is kNoWorld instead of the creator's message.
    if (!*a || !*b) {
        Error(*w ? noBody : kNoWorld);
        return false;
    }
    // Reached only when both objects exist but the room has no world.
    if (!*w) {
        Error(kNoWorld);
        return false;
    }
    return true;
}

// The result is -1 unless JointPair succeeds, in which case it becomes whatever the world's create
// call returns.
#define JOINT_CREATOR(name, message, call)                                                          \
    FW_BUILTIN(name)                                                                                \
    {                                                                                               \
        Set(result, -1);                                                                            \
        CPhysicsObject *a, *b;                                                                      \
        CPhysicsWorld* w;                                                                           \
        if (!JointPair(args, self, other, message, &a, &b, &w)) return;                             \
        Set(result, call);                                                                          \
    }

// The four values at arguments 2 to 5 go to the world unscaled; only the flag at argument 6 is
// rounded.
JOINT_CREATOR(F_PhysicsJointDistanceCreate,
              "physics_joint_distance_create: An instance does not have an associated physics representation",
              w->CreateDistanceJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                     Arg_FloatOrZero(args, 5), JointFlag(args, 6)))
JOINT_CREATOR(F_PhysicsJointRopeCreate,
              "physics_rope_distance_create: An instance does not have an associated physics representation",
              w->CreateRopeJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                 Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), JointFlag(args, 7)))
JOINT_CREATOR(F_PhysicsJointRevoluteCreate,
              "physics_joint_revolute_create: An instance does not have an associated physics representation",
              w->CreateRevoluteJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                     (float)(Arg_RealOrZero(args, 4) * b2_pi / 180.0),
                                     (float)(Arg_RealOrZero(args, 5) * b2_pi / 180.0), JointFlag(args, 6),
                                     Arg_FloatOrZero(args, 7), Arg_FloatOrZero(args, 8), JointFlag(args, 9),
                                     JointFlag(args, 10)))
JOINT_CREATOR(F_PhysicsJointPrismaticCreate,
              "physics_joint_prismatic_create: An instance does not have an associated physics representation",
              w->CreatePrismaticJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                      Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6),
                                      Arg_FloatOrZero(args, 7), JointFlag(args, 8), Arg_FloatOrZero(args, 9),
                                      Arg_FloatOrZero(args, 10), JointFlag(args, 11), JointFlag(args, 12)))
JOINT_CREATOR(F_PhysicsJointPulleyCreate,
              "physics_joint_pulley_create: An instance does not have an associated physics representation",
              w->CreatePulleyJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                   Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                                   Arg_FloatOrZero(args, 8), Arg_FloatOrZero(args, 9), Arg_FloatOrZero(args, 10),
                                   JointFlag(args, 11)))
JOINT_CREATOR(F_PhysicsJointWheelCreate,
              "physics_joint_wheel_create: An instance does not have an associated physics representation",
              w->CreateWheelJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                  Arg_FloatOrZero(args, 5), JointFlag(args, 6), Arg_FloatOrZero(args, 7),
                                  Arg_FloatOrZero(args, 8), Arg_FloatOrZero(args, 9), Arg_FloatOrZero(args, 10),
                                  JointFlag(args, 11)))
JOINT_CREATOR(F_PhysicsJointWeldCreate,
              "physics_joint_weld_create: An instance does not have an associated physics representation",
              w->CreateWeldJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                 Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), JointFlag(args, 7)))
JOINT_CREATOR(F_PhysicsJointFrictionCreate,
              "physics_joint_friction_create: An instance does not have an associated physics representation",
              w->CreateFrictionJoint(a, b, Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                     Arg_FloatOrZero(args, 5), JointFlag(args, 6)))

FW_BUILTIN(F_PhysicsJointGearCreate)
{
    // Unlike JointPair, this checks the two joints before the world, so with no world and unknown
    // joints the report is kNoJoint.
    Set(result, -1);
    // -1 names the calling instance for both operands here.
    const int32_t opA = Arg_RoundOrZero(args, 0), opB = Arg_RoundOrZero(args, 1);
    CInstance* ia = opA == -1 ? self : JointInstance(opA, self, other);
    CInstance* ib = opB == -1 ? self : JointInstance(opB, self, other);
    char text[128];
    if (!ia || !ib) {
        std::snprintf(text, sizeof text, "Unable to find instance: %d", ia ? opB : opA);
        return Error(text);
    }
    CPhysicsObject* a = ObjectOf(ia);
    CPhysicsObject* b = ObjectOf(ib);
    if (!a || !b)
        return Error(World() ? "physics_joint_gear_create: An instance does not have an associated physics representation"
                             : kNoWorld);
    // Arguments 2 and 3 name existing joints; if either is unknown, kNoJoint is reported and the
    // result stays -1.
    CPhysicsJoint* j1 = PhysicsJoint_Find(Arg_RoundOrZero(args, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(Arg_RoundOrZero(args, 3));
    if (!j1 || !j2) return Error(kNoJoint);
    // Both objects and both joints exist by this point, so the only error left is a missing world.
    CPhysicsWorld* w = NeedWorld();
    if (!w) return;
    // Argument 4 is passed to the world as a float.
    Set(result, w->CreateGearJoint(a, b, j1, j2, Arg_FloatOrZero(args, 4)));
}

// The joint id is always argument 0 in the handlers that use this.
CPhysicsJoint* NeedJoint(const SValue* args)
{
    CPhysicsJoint* j = PhysicsJoint_Find(Arg_RoundOrZero(args, 0));
    if (!j) Error(kNoJoint);
    return j;
}

FW_BUILTIN(F_PhysicsJointEnableMotor)
{
    // The motor flag goes through JointFlag, so 0.5 gives false and 0.6 gives true.
    if (CPhysicsJoint* j = NeedJoint(args)) j->EnableMotor(JointFlag(args, 1));
}
FW_BUILTIN(F_PhysicsJointGetValue)
{
    // The field selector at argument 1 is rounded; the result is whatever the joint returns for
    // that field.
    if (CPhysicsJoint* j = NeedJoint(args)) Set(result, j->GetValue(Arg_RoundOrZero(args, 1)));
}
FW_BUILTIN(F_PhysicsJointSetValue)
{
    // Argument 1 selects the field and is rounded; argument 2 is the value, read as a float.
    if (CPhysicsJoint* j = NeedJoint(args)) j->SetValue(Arg_RoundOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_PhysicsJointDelete)
{
    // Needs a world, but the joint id is handed to the world with no kNoJoint check of its own.
    if (CPhysicsWorld* w = NeedWorld()) w->DestroyJoint(Arg_RoundOrZero(args, 0));
}

// In every entry the third field equals the highest argument index the handler reads plus one.
const SBuiltinBinding kBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
};

} // namespace

FW_BINDINGS(g_PhysicsBindings, kBuiltins);

void InitPhysicsFunctions()
{
    // Registers this file's one bindings set under the physics group, then makes the particle
    // registration call.
    Builtins_RegisterGroup(EBuiltinGroup::Physics, {&g_PhysicsBindings});
    // The particle built-ins come last.
    InitPhysicsParticleFunctions();
}
