// Collision, instance, activation and geometry built-ins. The collision and
// instance work is done by the instance commands; the handlers convert their
// arguments (coordinates in single precision, object operands rounded or
// truncated, flags true from 0.5), resolve the self and other operands and
// give instance ids, -4 for none.
#include "builtins/game/Function_Collision.h"

#include <cmath>
#include <cstring>

#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "runner/Command_Instance.h"
#include "runner/Event_Class.h"
#include "runner/Instance_Class.h"
#include "runner/Instance_Motion.h"
#include "runner/Object_Class.h"
#include "runner/Room_Class.h"
#include "runner/Run_Frame.h"
#include "runner/Run_Room.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

CInstance** g_InstanceCollection = nullptr;
int32_t g_InstanceCollectionCount = 0;

namespace {

int32_t s_CollectionCapacity = 0;

struct SActivationRegion {
    float left, top, right, bottom;
    bool inside;
};
SActivationRegion g_ActivationRegion = {0, 0, 0, 0, false};

// A flag as these built-ins take it: the argument as a float, true from 0.5
// up (a real just under 0.5 that rounds to 0.5f counts).
bool FloatFlag(const SValue* args, int32_t i) { return Arg_FloatOrZero(args, i) >= 0.5f; }

bool Live(const CInstance* inst) { return inst != nullptr && !inst->m_Deleted && !inst->m_Deactivated; }

void SetId(SValue* result, const CInstance* inst) { SValue_SetReal(result, inst ? inst->id : OPERAND_NOONE); }
void SetBool(SValue* result, bool value) { SValue_SetReal(result, value ? 1.0 : 0.0); }

void Collect(CInstance* inst)
{
    if (g_InstanceCollectionCount == s_CollectionCapacity) {
        s_CollectionCapacity = s_CollectionCapacity == 0 ? 32 : s_CollectionCapacity * 2;
        g_InstanceCollection = (CInstance**)MemoryManager_Realloc(g_InstanceCollection,
                                                                   sizeof(CInstance*) * (size_t)s_CollectionCapacity);
    }
    g_InstanceCollection[g_InstanceCollectionCount++] = inst;
}

template <typename P>
void CollectWhere(void (*function)(CInstance*), P take)
{
    g_InstanceCollectionCount = 0;
    if (g_CurrentRoom == nullptr) return;
    // The function may (de)activate the instance, which only sets its flag:
    // the room's lists change at the flush, so the walks stay valid.
    for (SInstanceList* list : {&g_CurrentRoom->m_Active, &g_CurrentRoom->m_Deactivated}) {
        CInstance* next = nullptr;
        for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = next) {
            next = inst->m_pNext;
            if (!take(inst)) continue;
            if (function) function(inst);
            else Collect(inst);
        }
    }
}

bool Matches(const CInstance* inst, int32_t object)
{
    return inst->object_index == object || (inst->m_pObject != nullptr && inst->m_pObject->IsDescendantOf(object));
}

// Outside the activation region (touching edges count as inside).
bool OutsideRegion(CInstance* inst)
{
    const SActivationRegion& r = g_ActivationRegion;
    if (Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index)) {
        if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
        return r.left > (float)inst->m_BBoxRight || (float)inst->m_BBoxLeft > r.right ||
               r.top > (float)inst->m_BBoxBottom || (float)inst->m_BBoxTop > r.bottom;
    }
    return r.left > inst->x || inst->x > r.right || r.top > inst->y || inst->y > r.bottom;
}

void RegionDeactivate(CInstance* inst)
{
    if (OutsideRegion(inst) != g_ActivationRegion.inside) Instance_Deactivate(inst);
}

void RegionActivate(CInstance* inst)
{
    if (OutsideRegion(inst) != g_ActivationRegion.inside && inst->m_Deactivated && !inst->m_Deleted)
        Instance_Activate(inst);
}

void SetRegion(const SValue* args, bool inside)
{
    float left = Arg_FloatOrZero(args, 0), top = Arg_FloatOrZero(args, 1);
    g_ActivationRegion = {left, top, left + Arg_FloatOrZero(args, 2), top + Arg_FloatOrZero(args, 3), inside};
}

// ---- collision and instance queries ------------------------------------------------------------

void F_CollisionPoint(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 5) return;
    SetId(result, Command_CollisionPoint(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                         Arg_RoundOrZero(args, 2), FloatFlag(args, 3), FloatFlag(args, 4)));
}

void F_CollisionRectangle(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionRectangle(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                             Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                             Arg_RoundOrZero(args, 4), FloatFlag(args, 5), FloatFlag(args, 6)));
}

void F_CollisionEllipse(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionEllipse(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                           Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4),
                                           FloatFlag(args, 5), FloatFlag(args, 6)));
}

void F_CollisionCircle(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 6) return;
    float x = Arg_FloatOrZero(args, 0), y = Arg_FloatOrZero(args, 1), r = Arg_FloatOrZero(args, 2);
    SetId(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Arg_RoundOrZero(args, 3),
                                           FloatFlag(args, 4), FloatFlag(args, 5)));
}

void F_CollisionLine(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionLine(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                        Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4),
                                        FloatFlag(args, 5), FloatFlag(args, 6)));
}

void F_InstanceFind(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, OPERAND_NOONE);
    if (argc < 2) return;
    int32_t object = Arg_TruncOrZero(args, 0), n = Arg_TruncOrZero(args, 1);
    CInstance* found = nullptr;
    if (object == OPERAND_ALL || (object >= 0 && object < 100000)) {
        int32_t seen = 0;
        auto nth = [&](CInstance*) { return seen++ == n; };
        found = Command_ObjectSearch(object, nth);
        // Counted as instance_number counts them.
        if (!found && object >= 0 && Object_Exists(object)) found = Command_ChangedOfObject(object, nth);
    } else if (object >= 100000 && n == 0) {
        CInstance* inst = Instance_Lookup(object);
        if (Live(inst)) found = inst;
    }
    if (found) SetId(result, found);
}

void F_InstanceExists(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    SetBool(result, Instance_Exists(self, other, Arg_TruncOrZero(args, 0)));
}

void F_InstanceNumber(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    if (object == OPERAND_SELF) SValue_SetReal(result, Live(self) ? 1 : 0);
    else if (object == OPERAND_OTHER) SValue_SetReal(result, Live(other) ? 1 : 0);
    else SValue_SetReal(result, Command_InstanceNumber(object));
}

void F_InstancePosition(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstancePosition(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

void F_InstanceNearest(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstanceNearest(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

void F_InstanceFurthest(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstanceFurthest(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

void F_InstancePlace(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstancePlace(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

// ---- instance changes ----------------------------------------------------------------------------

void F_InstanceCreate(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc < 3) return;
    for (int32_t i = 0; i < 3; i++)
        if (SValue_IsString(&args[i])) {
            VM_RuntimeError("instance_create( ) error: Illegal type");
            return;
        }
    CInstance* inst =
        Command_InstanceCreate(Arg_TruncOrZero(args, 2), Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
    if (inst) SValue_SetReal(result, inst->id);
}

void F_InstanceCopy(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1 || self == nullptr || g_CurrentRoom == nullptr) return;
    CInstance* copy = g_CurrentRoom->AddInstance(self->x, self->y, self->object_index);
    int32_t id = copy->id;
    // The copy joins its object's lists at once (it is counted and found from
    // now on, as a changed instance would be); it keeps its own id and takes
    // self's depth in the room's order.
    copy->CopyFrom(self, true);
    copy->id = id;
    g_CurrentRoom->m_Active.Unlink(copy);
    g_CurrentRoom->m_Active.InsertByDepth(copy);
    if (FloatFlag(args, 0)) {
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        copy->m_Created = 1;
    }
    SValue_SetReal(result, id);
}

void F_InstanceChange(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 2 || self == nullptr) return;
    Command_InstanceChange(self, Arg_TruncOrZero(args, 0), FloatFlag(args, 1));
}

void F_InstanceDestroy(SValue* result, CInstance* self, CInstance*, int32_t, SValue*)
{
    Command_InstanceDestroy(self);
}

void F_InstanceSprite(SValue* result, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1 || self == nullptr) return;
    Command_InstanceSetSprite(self, Arg_TruncOrZero(args, 0));
}

void F_PositionEmpty(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 2) return;
    SetBool(result, !Command_PositionMeeting(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), OPERAND_ALL));
}

void F_PositionMeeting(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    if (argc < 3) return;
    int32_t object = Arg_TruncOrZero(args, 2);
    if (object == OPERAND_SELF && self) object = self->id;
    else if (object == OPERAND_OTHER && other) object = other->id;
    SetBool(result, Command_PositionMeeting(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), object));
}

void F_PositionDestroy(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 2) return;
    Command_PositionDestroy(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

void F_PositionChange(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 4) return;
    Command_PositionChange(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2),
                           FloatFlag(args, 3));
}

// ---- activation ------------------------------------------------------------------------------------

void F_InstanceDeactivateAll(SValue*, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    Instance_CollectActive(Instance_Deactivate);
    if (FloatFlag(args, 0) && self != nullptr && !self->m_Deleted) Instance_Activate(self);
}

void F_InstanceDeactivateObject(SValue*, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    if (object == OPERAND_SELF || object == OPERAND_OTHER) {
        CInstance* inst = object == OPERAND_SELF ? self : other;
        if (inst) Instance_Deactivate(inst);
    } else if (object == OPERAND_ALL) {
        Instance_CollectActive(Instance_Deactivate);
    } else if (object >= 100000) {
        CInstance* inst = Instance_Lookup(object);
        if (Live(inst)) Instance_Deactivate(inst);
    } else if (object >= 0 && Object_Exists(object)) {
        Instance_CollectActive(nullptr);
        for (int32_t i = 0; i < g_InstanceCollectionCount; i++)
            if (Matches(g_InstanceCollection[i], object)) Instance_Deactivate(g_InstanceCollection[i]);
    }
}

void F_InstanceDeactivateRegion(SValue*, CInstance* self, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 6) return;
    SetRegion(args, FloatFlag(args, 4));
    Instance_CollectActive(RegionDeactivate);
    if (FloatFlag(args, 5) && self != nullptr && !self->m_Deleted && self->m_Deactivated) Instance_Activate(self);
}

void F_InstanceActivateAll(SValue*, CInstance*, CInstance*, int32_t, SValue*)
{
    Instance_CollectDeactivated(Instance_Activate);
}

void F_InstanceActivateObject(SValue*, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    if (object == OPERAND_SELF || object == OPERAND_OTHER) {
        CInstance* inst = object == OPERAND_SELF ? self : other;
        if (inst && !inst->m_Deleted) Instance_Activate(inst);
    } else if (object == OPERAND_ALL) {
        Instance_CollectDeactivated(Instance_Activate);
    } else if (object >= 100000) {
        CInstance* inst = Instance_Lookup(object);
        if (inst && inst->m_Deactivated && !inst->m_Deleted) Instance_Activate(inst);
    } else {
        Instance_CollectDeactivated(nullptr);
        for (int32_t i = 0; i < g_InstanceCollectionCount; i++)
            if (Matches(g_InstanceCollection[i], object)) Instance_Activate(g_InstanceCollection[i]);
    }
}

void F_InstanceActivateRegion(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 5) return;
    SetRegion(args, FloatFlag(args, 4));
    Instance_CollectDeactivated(RegionActivate);
}

// ---- geometry ----------------------------------------------------------------------------------------

void F_PointInRectangle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 6) return;
    float px = Arg_FloatOrZero(args, 0), py = Arg_FloatOrZero(args, 1);
    SetBool(result, Arg_FloatOrZero(args, 2) <= px && px <= Arg_FloatOrZero(args, 4) &&
                        Arg_FloatOrZero(args, 3) <= py && py <= Arg_FloatOrZero(args, 5));
}

void F_PointInTriangle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 8) return;
    SValue_SetReal(result, Geometry_PointInTriangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                    Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                    Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                    Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7)));
}

void F_PointInCircle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 5) return;
    float dx = Arg_FloatOrZero(args, 0) - Arg_FloatOrZero(args, 2),
          dy = Arg_FloatOrZero(args, 1) - Arg_FloatOrZero(args, 3);
    SetBool(result, Arg_FloatOrZero(args, 4) >= std::sqrt(dx * dx + dy * dy));
}

void F_RectangleInRectangle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 8) return;
    SValue_SetReal(result, Geometry_RectangleInRectangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                         Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                         Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                         Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7)));
}

void F_RectangleInTriangle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 10) return;
    SValue_SetReal(result, Geometry_RectangleInTriangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                        Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                        Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                        Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                                                        Arg_FloatOrZero(args, 8), Arg_FloatOrZero(args, 9)));
}

void F_RectangleInCircle(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 7) return;
    SValue_SetReal(result, Geometry_RectangleInCircle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                      Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                      Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                      Arg_FloatOrZero(args, 6)));
}

} // namespace

void Instance_CollectActive(void (*function)(CInstance*))
{
    CollectWhere(function, [](CInstance* inst) { return Live(inst); });
}

void Instance_CollectDeactivated(void (*function)(CInstance*))
{
    CollectWhere(function, [](CInstance* inst) { return inst->m_Deactivated && !inst->m_Deleted; });
}

void Instance_Deactivate(CInstance* inst)
{
    inst->m_Deactivated = 1;
    Run_AddActivationRequest();
}

void Instance_Activate(CInstance* inst)
{
    inst->m_Deactivated = 0;
    Run_AddActivationRequest();
}

bool Instance_PendingOfObject(int32_t object)
{
    // Instances changed into the object or (re)activated during this stage
    // are live before the flush puts them on the object's lists.
    return Command_PendingOfObject(object, [](CInstance*) { return true; }) != nullptr;
}

bool Instance_Exists(CInstance* self, CInstance* other, int32_t operand)
{
    if (operand == OPERAND_SELF) return Live(self);
    if (operand == OPERAND_OTHER) return Live(other);
    if (operand == OPERAND_ALL) return Command_ObjectSearch(OPERAND_ALL, [](CInstance*) { return true; }) != nullptr;
    if (operand >= 100000) return Live(Instance_Lookup(operand));
    if (operand >= 0)
        return Command_ObjectSearch(operand, [](CInstance*) { return true; }) != nullptr ||
               Instance_PendingOfObject(operand);
    return false;
}

int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, qx = px - x1, qy = py - y1;
    float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    float ap = ax * qx + ay * qy, bp = bx * qx + by * qy;
    float det = aa * bb - ab * ab;
    if (det == 0) return 0; // a degenerate triangle contains no point
    float k = 1 / det;
    float s = (aa * bp - ab * ap) * k;
    float t = (bb * ap - ab * bp) * k;
    return (s >= 0 && t >= 0 && s + t < 1) ? 1 : 0;
}

int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2)
{
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return 1;
    if (sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2) return 2;
    return 0;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                     float x3, float y3)
{
    int32_t inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return inside == 4 ? 1 : inside > 0 ? 2 : 0;
}

int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r)
{
    float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
    float r2 = r * r;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    if (r2 < d2(nx, ny)) return 0;
    bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2;
    return all ? 1 : 2;
}

namespace {

const SBuiltinBinding kCollisionRows[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

} // namespace

FW_BINDINGS(g_CollisionBindings, kCollisionRows);
