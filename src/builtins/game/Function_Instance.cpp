// Instance built-ins: finding, counting, creating, copying, changing and
// destroying instances, and (de)activating them. The work is done by the
// instance commands; the handlers convert their arguments (coordinates in
// single precision, object operands rounded or truncated, flags true from
// 0.5), resolve the self and other operands and give instance ids, -4 for
// none.
#include "builtins/game/Function_Instance.h"

#include <cmath>
#include <cstring>

#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Bytecode.h"
#include "script/VM_Error.h"

// Holds the instances gathered by the last collect pass that was given no function. Each pass
// resets the count, but the buffer is kept and only grows.
CInstance** g_InstanceCollection = nullptr;
int32_t g_InstanceCollectionCount = 0;

namespace {


// Slots allocated in g_InstanceCollection; it grows 0, 32, 64, 128 and so on.
int32_t s_CollectionCapacity = 0;

// The rectangle the region built-ins test against; inside chooses whether instances inside it or
// outside it are acted on.
struct SActivationRegion {
    float left, top, right, bottom;
    bool inside;
};
SActivationRegion s_ActivationRegion = {0, 0, 0, 0, false};

// Live means present, not deleted and not deactivated; deactivated instances are left out of every
// query built on it.
bool Live(const CInstance* inst) { return inst != nullptr && !inst->m_Deleted && !inst->m_Deactivated; }

// A persistent room that is not current keeps its deactivated instances in
// the id table, so an id may name an instance of another room; only the
// current room's own lists hold the instances its activation may move.
bool InCurrentRoom(const CInstance* inst)
{
    // Walks both of the room's lists in full; with no current room nothing counts as inside it.
    if (g_CurrentRoom == nullptr) return false;
    for (const SInstanceList* list : {&g_CurrentRoom->m_Deactivated, &g_CurrentRoom->m_Active})
        for (const CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext)
            if (i == inst) return true;
    return false;
}


void Collect(CInstance* inst)
{
    // Doubles when full, so the 33rd instance grows the buffer from 32 to 64 slots; realloc keeps
    // the entries already gathered.
    if (g_InstanceCollectionCount == s_CollectionCapacity) {
        s_CollectionCapacity = s_CollectionCapacity == 0 ? 32 : s_CollectionCapacity * 2;
        g_InstanceCollection = (CInstance**)MemoryManager_Realloc(g_InstanceCollection,
                                                                   sizeof(CInstance*) * (size_t)s_CollectionCapacity);
    }
    g_InstanceCollection[g_InstanceCollectionCount++] = inst;
}

// With a function, each chosen instance is passed to it; with null, it is added to the collection
// instead. Active instances come before deactivated ones.
template <typename P>
void CollectWhere(void (*function)(CInstance*), P take)
{
    // The count is reset before the room check, so with no room the collection is empty rather
    // than left over from the previous pass.
    g_InstanceCollectionCount = 0;
    if (g_CurrentRoom == nullptr) return;
    // The function may (de)activate the instance, which only sets its flag:
    // the room's lists change at the flush, so the walks stay valid.
    for (SInstanceList* list : {&g_CurrentRoom->m_Active, &g_CurrentRoom->m_Deactivated}) {
        CInstance* next = nullptr;
        for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = next) {
            next = inst->m_pNext;
            // next is read before the function runs, so the walk goes on from the saved link.
            if (!take(inst)) continue;
            if (function) function(inst);
            else Collect(inst);
        }
    }
}

// A descendant of the object also matches, so naming a parent object acts on its children's
// instances too.
bool Matches(const CInstance* inst, int32_t object)
{
    return inst->object_index == object || (inst->m_pObject != nullptr && inst->m_pObject->IsDescendantOf(object));
}

// Outside the activation region (touching edges count as inside).
bool OutsideRegion(CInstance* inst)
{
    // With a sprite or mask, the bounding box (recomputed first if marked dirty) is compared;
    // otherwise only the position point is. With a region of 0..100, a box whose left edge is at
    // 100 still counts as inside.
    const SActivationRegion& r = s_ActivationRegion;
    if (Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index)) {
        if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
        return r.left > (float)inst->m_BBoxRight || (float)inst->m_BBoxLeft > r.right ||
               r.top > (float)inst->m_BBoxBottom || (float)inst->m_BBoxTop > r.bottom;
    }
    return r.left > inst->x || inst->x > r.right || r.top > inst->y || inst->y > r.bottom;
}

void RegionDeactivate(CInstance* inst)
{
    // With inside true, an instance is taken when it is not outside; with inside false, when it is
    // outside.
    if (OutsideRegion(inst) != s_ActivationRegion.inside) Instance_Deactivate(inst);
}

void RegionActivate(CInstance* inst)
{
    // The same side is chosen as in RegionDeactivate, and only instances that are deactivated and
    // not deleted are activated.
    if (OutsideRegion(inst) != s_ActivationRegion.inside && inst->m_Deactivated && !inst->m_Deleted)
        Instance_Activate(inst);
}

void SetRegion(const SValue* args, bool inside)
{
    // Arguments 2 and 3 are a width and height added to the corner, so 10, 20, 30, 40 gives x
    // 10..40 and y 20..60.
    float left = Arg_FloatOrZero(args, 0), top = Arg_FloatOrZero(args, 1);
    s_ActivationRegion = {left, top, left + Arg_FloatOrZero(args, 2), top + Arg_FloatOrZero(args, 3), inside};
}

// ---- instance queries ------------------------------------------------------------------------------

FW_BUILTIN(F_InstanceFind)
{
    // -4 stays the result for too few arguments, an operand out of range, or no nth match.
    SValue_SetReal(result, OPERAND_NOONE);
    if (argc < 2) return;
    int32_t object = Arg_TruncOrZero(args, 0), n = Arg_TruncOrZero(args, 1);
    CInstance* found = nullptr;
    // seen is shared, so the search of changed instances continues the count. If the first search
    // finds 3 and n is 4, the second changed instance is returned.
    if (object == OPERAND_ALL || (object >= 0 && object < INSTANCE_ID_BASE)) {
        int32_t seen = 0;
        auto nth = [&](CInstance*) { return seen++ == n; };
        found = Command_ObjectSearch(object, nth);
        // Counted as instance_number counts them.
        if (!found && object >= 0 && Object_Exists(object)) found = Command_ChangedOfObject(object, nth);
    } else if (object >= INSTANCE_ID_BASE && n == 0) {
        // An instance id matches only with n 0, and only if it is live.
        CInstance* inst = Instance_Lookup(object);
        if (Live(inst)) found = inst;
    }
    if (found) SetId(result, found);
}

FW_BUILTIN(F_InstanceExists)
{
    // Too few arguments leave the result as it was.
    if (argc < 1) return;
    SetBool(result, Instance_Exists(self, other, Arg_TruncOrZero(args, 0)));
}

FW_BUILTIN(F_InstanceNumber)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    // self and other give 1 or 0 by their liveness; any other operand goes to
    // Command_InstanceNumber.
    if (object == OPERAND_SELF) SValue_SetReal(result, Live(self) ? 1 : 0);
    else if (object == OPERAND_OTHER) SValue_SetReal(result, Live(other) ? 1 : 0);
    else SValue_SetReal(result, Command_InstanceNumber(object));
}

FW_BUILTIN(F_InstancePosition)
{
    if (argc < 3) return;
    // The coordinates are passed in single precision and the object operand is truncated, as in
    // instance_nearest and instance_furthest.
    SetId(result,
          Command_InstancePosition(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

FW_BUILTIN(F_InstanceNearest)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstanceNearest(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

FW_BUILTIN(F_InstanceFurthest)
{
    if (argc < 3) return;
    SetId(result,
          Command_InstanceFurthest(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

FW_BUILTIN(F_InstancePlace)
{
    if (argc < 3) return;
    // Tests self's own mask at the given point; self may be null here.
    SetId(result,
          Command_InstancePlace(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2)));
}

// ---- instance changes ----------------------------------------------------------------------------

FW_BUILTIN(F_InstanceCreate)
{
    // The result stays -1 on too few arguments or a string among the first three; a string also
    // raises a runtime error.
    SValue_SetReal(result, -1);
    if (argc < 3) return;
    for (int32_t i = 0; i < 3; i++)
        if (SValue_IsString(&args[i])) {
            VM_RuntimeError("instance_create( ) error: Illegal type");
            return;
        }
    // The object is argument 2, while x and y are arguments 0 and 1.
    CInstance* inst =
        Command_InstanceCreate(Arg_TruncOrZero(args, 2), Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
    if (inst) SValue_SetReal(result, inst->id);
}

FW_BUILTIN(F_InstanceCopy)
{
    if (argc < 1 || self == nullptr || g_CurrentRoom == nullptr) return;
    // The copy is created at self's position with self's object, and gets a fresh id from the
    // room.
    CInstance* copy = g_CurrentRoom->AddInstance(self->x, self->y, self->object_index);
    int32_t id = copy->id;
    // The copy joins its object's lists at once (it is counted and found from
    // now on, as a changed instance would be); it keeps its own id and takes
    // self's depth in the room's order.
    copy->CopyFrom(self, true);
    // CopyFrom also copies self's id, so the fresh id is put back; without this the two would
    // share one id.
    copy->id = id;
    // Moved out of the place AddInstance gave it and reinserted by the depth copied from self.
    g_CurrentRoom->m_Active.Unlink(copy);
    g_CurrentRoom->m_Active.InsertByDepth(copy);
    // The flag is true from 0.5. The create event runs with the copy as both self and other, and
    // m_Created is set after it.
    if (FloatFlag(args, 0)) {
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        copy->m_Created = 1;
    }
    SValue_SetReal(result, id);
}

FW_BUILTIN(F_InstanceChange)
{
    if (argc < 2 || self == nullptr) return;
    // Argument 0 is the new object (truncated) and argument 1 the flag passed to
    // Command_InstanceChange.
    Command_InstanceChange(self, Arg_TruncOrZero(args, 0), FloatFlag(args, 1));
}

FW_BUILTIN(F_InstanceDestroy)
{
    // Takes no arguments; with a null self the call goes to Command_InstanceDestroy as it is.
    Command_InstanceDestroy(self);
}

FW_BUILTIN(F_InstanceSprite)
{
    if (argc < 1 || self == nullptr) return;
    Command_InstanceSetSprite(self, Arg_TruncOrZero(args, 0));
}

// ---- activation ------------------------------------------------------------------------------------

FW_BUILTIN(F_InstanceDeactivateAll)
{
    if (argc < 1) return;
    // Deactivation only sets flags, so clearing self's flag right after keeps it active when the
    // flush comes.
    Instance_CollectActive(Instance_Deactivate);
    if (FloatFlag(args, 0) && self != nullptr && !self->m_Deleted) Instance_Activate(self);
}

FW_BUILTIN(F_InstanceDeactivateObject)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    // self and other are deactivated without a liveness check.
    if (object == OPERAND_SELF || object == OPERAND_OTHER) {
        CInstance* inst = object == OPERAND_SELF ? self : other;
        if (inst) Instance_Deactivate(inst);
    } else if (object == OPERAND_ALL) {
        Instance_CollectActive(Instance_Deactivate);
    } else if (object >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(object);
        if (Live(inst)) Instance_Deactivate(inst);
    } else if (object >= 0 && Object_Exists(object)) {
        // Gathers all live instances and then filters them by object or ancestor.
        Instance_CollectActive(nullptr);
        for (int32_t i = 0; i < g_InstanceCollectionCount; i++)
            if (Matches(g_InstanceCollection[i], object)) Instance_Deactivate(g_InstanceCollection[i]);
    }
}

FW_BUILTIN(F_InstanceDeactivateRegion)
{
    if (argc < 6) return;
    // Argument 4 chooses the side and argument 5 whether self stays active.
    SetRegion(args, FloatFlag(args, 4));
    Instance_CollectActive(RegionDeactivate);
    if (FloatFlag(args, 5) && self != nullptr && !self->m_Deleted && self->m_Deactivated) Instance_Activate(self);
}

FW_BUILTIN(F_InstanceActivateAll)
{
    // Activates every deactivated, undeleted instance in the current room's lists.
    Instance_CollectDeactivated(Instance_Activate);
}

FW_BUILTIN(F_InstanceActivateObject)
{
    if (argc < 1) return;
    int32_t object = Arg_RoundOrZero(args, 0);
    if (object == OPERAND_SELF || object == OPERAND_OTHER) {
        CInstance* inst = object == OPERAND_SELF ? self : other;
        if (inst && !inst->m_Deleted) Instance_Activate(inst);
    } else if (object == OPERAND_ALL) {
        Instance_CollectDeactivated(Instance_Activate);
    } else if (object >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(object);
        // Besides being deactivated and not deleted, the instance must be in the current room, so
        // an id held by another persistent room is left alone.
        if (inst && inst->m_Deactivated && !inst->m_Deleted && InCurrentRoom(inst)) Instance_Activate(inst);
    } else {
        // Any other operand, including an unknown object, is matched against the gathered
        // deactivated instances.
        Instance_CollectDeactivated(nullptr);
        for (int32_t i = 0; i < g_InstanceCollectionCount; i++)
            if (Matches(g_InstanceCollection[i], object)) Instance_Activate(g_InstanceCollection[i]);
    }
}

FW_BUILTIN(F_InstanceActivateRegion)
{
    if (argc < 5) return;
    // Takes no keep-self flag.
    SetRegion(args, FloatFlag(args, 4));
    Instance_CollectDeactivated(RegionActivate);
}

} // namespace

// Chooses live instances of the current room.
void Instance_CollectActive(void (*function)(CInstance*))
{
    CollectWhere(function, [](CInstance* inst) { return Live(inst); });
}

// Chooses instances that are deactivated and not deleted; deleted ones are never brought back.
void Instance_CollectDeactivated(void (*function)(CInstance*))
{
    CollectWhere(function, [](CInstance* inst) { return inst->m_Deactivated && !inst->m_Deleted; });
}

// Only sets the flag and requests an activation pass; the room's lists are moved later, when that
// request is handled.
void Instance_Deactivate(CInstance* inst)
{
    inst->m_Deactivated = 1;
    Run_AddActivationRequest();
}

// The counterpart of Instance_Deactivate: clears the flag and requests the same pass.
void Instance_Activate(CInstance* inst)
{
    inst->m_Deactivated = 0;
    Run_AddActivationRequest();
}

// The predicate accepts every instance, so any pending instance of the object counts.
bool Instance_PendingOfObject(int32_t object)
{
    // Instances changed into the object or (re)activated during this stage
    // are live before the flush puts them on the object's lists.
    return Command_PendingOfObject(object, [](CInstance*) { return true; }) != nullptr;
}

// self and other go by liveness, all by any match, and an instance id by its lookup. An object
// counts a pending instance as well as a found one, and any other negative operand is false.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t operand)
{
    if (operand == OPERAND_SELF) return Live(self);
    if (operand == OPERAND_OTHER) return Live(other);
    if (operand == OPERAND_ALL) return Command_ObjectSearch(OPERAND_ALL, [](CInstance*) { return true; }) != nullptr;
    if (operand >= INSTANCE_ID_BASE) return Live(Instance_Lookup(operand));
    if (operand >= 0)
        return Command_ObjectSearch(operand, [](CInstance*) { return true; }) != nullptr ||
               Instance_PendingOfObject(operand);
    return false;
}

namespace {

// Each row gives the script name, its handler and the argument count it is registered with.
const SBuiltinBinding kInstanceRows[] = {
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
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

} // namespace

FW_BINDINGS(g_InstanceBindings, kInstanceRows);
