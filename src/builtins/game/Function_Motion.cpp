// The motion, path and motion-planning built-ins: random placement, place
// tests, snapping, contact moves, bouncing, wrapping, setting and adding
// motion, distances, starting and ending paths, and the linear,
// potential-field and grid planners. The instance is self throughout; the
// handlers convert their arguments and call the runner's instance, command,
// path and planner operations, which do the work.
//
// Argument conversions: coordinates, directions, speeds and steps are taken
// in single precision; counts, ids and indexes are rounded to the nearest
// integer (halves to even) unless said otherwise; flags are true from 0.5.
// The arguments are read as numbers without a kind check.
#include <cmath>
#include <cstdint>

#include "assets/Sprite_Main.h"
#include "base/Common.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Motion.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/commands/Motion_Grid.h"
#include "runner/commands/Motion_Planner.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// The distance reported when nothing counts: a missing, deleted, deactivated or self-matching
// instance scores this, and distance_to_object returns it when no candidate is nearer.
constexpr int32_t kNoone = -4;
constexpr float kFarAway = 1000000.0f;

// Results are the reals 1 and 0, never another value.
void SetBool(SValue* result, bool b) { SValue_SetReal(result, b ? 1.0 : 0.0); }

// An instance counts only when it is non-null, not deleted and not deactivated; both
// ForEachNamed's id branch and Instance_BoxDistance test this.
bool Live(const CInstance* inst) { return inst != nullptr && !inst->m_Deleted && !inst->m_Deactivated; }

void EnsureBox(CInstance* inst)
{
    // The box is recomputed only when it is marked dirty, so every read of m_BBoxLeft,
    // m_BBoxRight, m_BBoxTop and m_BBoxBottom after this call sees current values.
    if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
}

// Calls visit for every instance an object argument names: -3 the room's
// active list, an id that instance when live, else the object with its
// descendants.
template <typename F>
void ForEachNamed(int32_t object, F visit)
{
    // Without a current room, nothing is visited.
    if (object == COMMAND_ALL) {
        if (g_CurrentRoom == nullptr) return;
        for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext) visit(inst);
        return;
    }
    // Numbers at or above INSTANCE_ID_BASE are instance ids; one that is not found or not live
    // visits nothing.
    if (object >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(object);
        if (Live(inst)) visit(inst);
        return;
    }
    // Any other negative number, such as -1 or -2, visits nothing; callers handle those themselves
    // before calling this.
    if (object < 0) return;
    CObjectFW* obj = Object_FindByIndex(object);
    if (obj == nullptr) return;
    // The object's recursive list is visited as it stands, with no Live test on its entries.
    for (SObjectInstanceNode* n = obj->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
        visit(n->m_pInstance);
}

// The distance between two bounding boxes (0 when they touch or overlap);
// far away for a missing, deleted or deactivated instance or for a itself.
float Instance_BoxDistance(CInstance* a, CInstance* b)
{
    // Only a is given the Live test; a matching b is excluded, which is how distance_to_object
    // skips self.
    if (!Live(a) || a == b) return kFarAway;
    EnsureBox(a);
    EnsureBox(b);
    float dx = 0, dy = 0;
    // dx is signed and the square removes the sign: with a's right edge at 10 and b's left edge at
    // 15, dx is -5; with b's right edge at 3 and a's left edge at 8, dx is 5.
    if (a->m_BBoxRight < b->m_BBoxLeft)
        dx = (float)(a->m_BBoxRight - b->m_BBoxLeft);
    else if (b->m_BBoxRight < a->m_BBoxLeft)
        dx = (float)(a->m_BBoxLeft - b->m_BBoxRight);
    // Boxes that overlap on one axis leave that axis at 0, so the result is the gap along the
    // other axis alone.
    if (a->m_BBoxBottom < b->m_BBoxTop)
        dy = (float)(a->m_BBoxBottom - b->m_BBoxTop);
    else if (b->m_BBoxBottom < a->m_BBoxTop)
        dy = (float)(a->m_BBoxTop - b->m_BBoxBottom);
    // With a horizontal gap of 3 and a vertical gap of 4 the result is 5.
    return std::sqrt(dx * dx + dy * dy);
}

// The path a planner records into, or null after reporting a bad index.
CPath* CheckedPath(int32_t index)
{
    // A bad index gets a non-fatal report and returns null, so the planner built-ins skip the call
    // and leave their result untouched.
    if (!Path_Exists(index)) {
        Code_Error_Runtime("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Get(index);
}


// ---- Motion and placement -------------------------------------------------

FW_BUILTIN(F_MoveRandom)
{
    // Without self or a room the instance stays where it is.
    if (self == nullptr || g_CurrentRoom == nullptr) return;
    // A snap of zero or less turns off snapping on that axis.
    int32_t hsnap = Arg_RoundOrZero(args, 0), vsnap = Arg_RoundOrZero(args, 1);
    // Without a sprite or mask, the candidate range is the whole room, from 0 to the room's width
    // and height.
    int64_t lowX = 0, highX = g_CurrentRoom->room_width, lowY = 0, highY = g_CurrentRoom->room_height;
    // With a sprite or mask, the range keeps the bounding box inside the room: for x 100, box left
    // 92, box right 108 and width 640, lowX is 8 and highX is 632.
    if (Sprite_Exists(self->sprite_index) || Sprite_Exists(self->mask_index)) {
        EnsureBox(self);
        lowX = Real_RoundToInt32((double)self->x - self->m_BBoxLeft);
        highX = Real_RoundToInt32((double)g_CurrentRoom->room_width + self->x - self->m_BBoxRight);
        lowY = Real_RoundToInt32((double)self->y - self->m_BBoxTop);
        highY = Real_RoundToInt32((double)g_CurrentRoom->room_height + self->y - self->m_BBoxBottom);
    }
    // An empty range (high equal to low) has the one position low: the
    // random draw of 0 gives 0 instead of dividing by zero.
    auto span = [](int64_t low, int64_t high) {
        int64_t n = high - low;
        // The span is clamped to plus or minus INT32_MAX so the 64-bit difference fits the random
        // call's 32-bit argument.
        return (int32_t)(n > INT32_MAX ? INT32_MAX : n < -INT32_MAX ? -INT32_MAX : n);
    };
    // Up to 100 candidates are drawn; if none is free, the position is left unchanged.
    for (int tries = 0; tries < 100; ++tries) {
        double x = (double)(lowX + Common_RandomInt(span(lowX, highX)));
        // Snapping floors in single precision toward the lower multiple: x 37 with hsnap 16
        // becomes 32.
        if (hsnap > 0) x = hsnap * std::floor((float)x / (float)hsnap);
        double y = (double)(lowY + Common_RandomInt(span(lowY, highY)));
        if (vsnap > 0) y = vsnap * std::floor((float)y / (float)vsnap);
        // Only a candidate that passes the free-place test is taken, and the first such candidate
        // ends the loop.
        if (Command_PlaceFree(self, (float)x, (float)y)) {
            Instance_SetPosition(self, (float)x, (float)y);
            return;
        }
    }
}

FW_BUILTIN(F_PlaceFree)
{
    SetBool(result, Command_PlaceFree(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1)));
}
FW_BUILTIN(F_PlaceEmpty)
{
    SetBool(result, Command_PlaceEmpty(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1)));
}

FW_BUILTIN(F_PlaceMeeting)
{
    // -1 is replaced by self's id and -2 by other's id when that instance exists; any other value,
    // or a missing one, is passed on as given.
    int32_t obj = Arg_RoundOrZero(args, 2);
    if (obj == -1 && self != nullptr) obj = self->id;
    if (obj == -2 && other != nullptr) obj = other->id;
    SetBool(result, Command_PlaceMeeting(self, obj, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1)));
}

FW_BUILTIN(F_PlaceSnapped)
{
    // Without self, the result is left unset.
    if (self == nullptr) return;
    double hsnap = Arg_RealOrZero(args, 0), vsnap = Arg_RealOrZero(args, 1);
    double x = self->x, y = self->y;
    // x counts as snapped within 0.001 of the nearest multiple: x 48 with hsnap 16 passes, while x
    // 50 gives 3 times 16, off by 2, and returns with the result unset; a snap of zero or less
    // skips the axis.
    if (hsnap > 0 && std::fabs(x - std::nearbyint(x / hsnap) * hsnap) >= 0.001) return;
    SetBool(result, vsnap <= 0 || std::fabs(y - std::nearbyint(y / vsnap) * vsnap) < 0.001);
}

FW_BUILTIN(F_MoveSnap)
{
    if (self != nullptr) Command_MoveSnap(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(F_MoveTowardsPoint)
{
    if (self != nullptr)
        Command_MoveTowardsPoint(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}

FW_BUILTIN(F_MoveContact)
{
    if (self == nullptr) return;
    // A free current place moves into contact; otherwise the instance moves out. This one-argument
    // form passes -1 as the second argument, where the _solid and _all forms pass their own.
    float direction = Arg_FloatOrZero(args, 0);
    if (Command_PlaceFree(self, self->x, self->y))
        Command_MoveContact(self, direction, -1, false);
    else
        Command_MoveOutside(self, direction, -1, false);
}

FW_BUILTIN(F_MoveContactSolid)
{
    // The last argument chooses the tested set: false here and in the outside_solid form, true in
    // the two _all forms.
    Command_MoveContact(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), false);
}
FW_BUILTIN(F_MoveContactAll)
{
    Command_MoveContact(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), true);
}
FW_BUILTIN(F_MoveOutsideSolid)
{
    Command_MoveOutside(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), false);
}
FW_BUILTIN(F_MoveOutsideAll)
{
    Command_MoveOutside(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), true);
}
// move_bounce and move_bounce_solid are both bound to this handler in the table below.
FW_BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, Arg_BoolOrFalse(args, 0), false); }
FW_BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, Arg_BoolOrFalse(args, 0), true); }

FW_BUILTIN(F_MoveWrap)
{
    // Without self or a room nothing moves.
    if (self == nullptr || g_CurrentRoom == nullptr) return;
    bool hor = Arg_BoolOrFalse(args, 0), vert = Arg_BoolOrFalse(args, 1);
    float margin = Arg_FloatOrZero(args, 2);
    float w = (float)g_CurrentRoom->room_width, h = (float)g_CurrentRoom->room_height;
    if (hor) {
        float x = self->x;
        // With width 640 and margin 0, x -5 becomes 635 and x 650 becomes 10; with margin 16, x
        // -20 becomes 652.
        if (x < -margin) x = w + x + 2 * margin;
        if (x > w + margin) x = x - w - 2 * margin;
        // The position is set even when x did not change.
        Instance_SetPosition(self, x, self->y);
    }
    if (vert) {
        float y = self->y;
        if (y < -margin) y = h + y + 2 * margin;
        if (y > h + margin) y = y - h - 2 * margin;
        // self->x here already holds the wrapped x from the horizontal step.
        Instance_SetPosition(self, self->x, y);
    }
}

FW_BUILTIN(F_MotionSet)
{
    if (self == nullptr) return;
    // Direction is set before speed; the speed is applied to the new direction.
    Instance_SetDirection(self, Arg_FloatOrZero(args, 0));
    Instance_SetSpeed(self, Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(F_MotionAdd)
{
    if (self != nullptr) Instance_AddMotion(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(F_DistanceToPoint)
{
    if (self == nullptr) return;
    double x = Arg_RealOrZero(args, 0), y = Arg_RealOrZero(args, 1);
    EnsureBox(self);
    // The point is measured to self's bounding box and counts 0 inside it: with box edges 10 to
    // 30, x 5 gives dx -5, and a y inside the box gives a result of 5.
    double dx = x < self->m_BBoxLeft ? x - self->m_BBoxLeft : x > self->m_BBoxRight ? x - self->m_BBoxRight : 0.0;
    double dy = y < self->m_BBoxTop ? y - self->m_BBoxTop : y > self->m_BBoxBottom ? y - self->m_BBoxBottom : 0.0;
    SValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

FW_BUILTIN(F_DistanceToObject)
{
    float best = kFarAway;
    // The object argument is truncated here, not rounded, so 2.7 names object 2.
    int32_t obj = Arg_TruncOrZero(args, 0);
    if (self != nullptr) {
        auto consider = [&](CInstance* inst) {
            // Keeps the smallest distance found; self compared with itself scores far away, so it
            // never wins.
            float d = Instance_BoxDistance(inst, self);
            if (d < best) best = d;
        };
        // -2 measures only other; any other negative value except COMMAND_ALL, including -1,
        // leaves the far-away result.
        if (obj == -2) {
            if (other != nullptr) consider(other);
        } else if (obj == COMMAND_ALL || obj >= 0) {
            ForEachNamed(obj, consider);
        }
    }
    SValue_SetReal(result, best);
}

FW_BUILTIN(F_PathStart)
{
    if (self == nullptr) return;
    // The flag is true when the fourth argument is below 0.5, so 0 gives true and 1 gives false.
    bool relative = Arg_FloatOrZero(args, 3) < 0.5f;
    Instance_StartPath(self, Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), 1.0f, 0.0f, relative,
                       Arg_RoundOrZero(args, 2));
}

FW_BUILTIN(F_PathEnd)
{
    // Starting path -1 with speed 0 is how the path is ended; the last three values are fixed.
    if (self != nullptr) Instance_StartPath(self, -1, 0.0f, 1.0f, 0.0f, false, 0);
}

// ---- Linear and potential-field planning ----------------------------------

FW_BUILTIN(F_MpLinearStep)
{
    // The plain step tests COMMAND_ALL and takes its flag from the fourth argument; the _object
    // form below names the object and always passes true.
    if (self != nullptr)
        SetBool(result, Motion_LinearStep(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                          Arg_FloatOrZero(args, 2), COMMAND_ALL, Arg_BoolOrFalse(args, 3)));
}

FW_BUILTIN(F_MpLinearStepObject)
{
    if (self != nullptr)
        SetBool(result, Motion_LinearStep(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                          Arg_FloatOrZero(args, 2), Arg_RoundOrZero(args, 3), true));
}

FW_BUILTIN(F_MpPotentialStep)
{
    if (self != nullptr)
        SetBool(result, Motion_PotentialStep(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                             Arg_FloatOrZero(args, 2), COMMAND_ALL, Arg_BoolOrFalse(args, 3)));
}

FW_BUILTIN(F_MpPotentialStepObject)
{
    if (self != nullptr)
        SetBool(result, Motion_PotentialStep(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                             Arg_FloatOrZero(args, 2), Arg_RoundOrZero(args, 3), true));
}

FW_BUILTIN(F_MpPotentialSettings)
{
    // The settings are not tied to an instance, so no self is needed.
    Motion_PotentialSettings(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                             Arg_BoolOrFalse(args, 3));
}

FW_BUILTIN(F_MpLinearPath)
{
    // The path is checked before self, so a bad index is reported even when self is null.
    CPath* path = CheckedPath(Arg_RoundOrZero(args, 0));
    if (path != nullptr && self != nullptr)
        SetBool(result, Motion_LinearPath(self, path, Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                          Arg_FloatOrZero(args, 3), COMMAND_ALL, Arg_BoolOrFalse(args, 4)));
}

FW_BUILTIN(F_MpLinearPathObject)
{
    CPath* path = CheckedPath(Arg_RoundOrZero(args, 0));
    if (path != nullptr && self != nullptr)
        SetBool(result, Motion_LinearPath(self, path, Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                          Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4), true));
}

FW_BUILTIN(F_MpPotentialPath)
{
    CPath* path = CheckedPath(Arg_RoundOrZero(args, 0));
    if (path != nullptr && self != nullptr)
        SetBool(result, Motion_PotentialPath(self, path, Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                             Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), COMMAND_ALL,
                                             Arg_BoolOrFalse(args, 5)));
}

FW_BUILTIN(F_MpPotentialPathObject)
{
    CPath* path = CheckedPath(Arg_RoundOrZero(args, 0));
    if (path != nullptr && self != nullptr)
        SetBool(result, Motion_PotentialPath(self, path, Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                             Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4),
                                             Arg_RoundOrZero(args, 5), true));
}

// ---- Grids ------------------------------------------------------------------

FW_BUILTIN(F_MpGridCreate)
{
    // The result is whatever id the grid call returns for the six rounded values.
    SValue_SetReal(result,
                   Motion_GridCreate(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                                     Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5)));
}

FW_BUILTIN(F_MpGridDestroy) { Motion_GridDestroy(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_MpGridClearAll) { Motion_GridClearAll(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_MpGridClearCell)
{
    Motion_GridClearCell(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}
FW_BUILTIN(F_MpGridAddCell)
{
    Motion_GridAddCell(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}

FW_BUILTIN(F_MpGridClearRectangle)
{
    // Rectangle coordinates are rounded before the float cast, so fractions are lost: 10.5 becomes
    // 10 and 11.5 becomes 12.
    Motion_GridClearRectangle(Arg_RoundOrZero(args, 0), (float)Arg_RoundOrZero(args, 1),
                              (float)Arg_RoundOrZero(args, 2), (float)Arg_RoundOrZero(args, 3),
                              (float)Arg_RoundOrZero(args, 4));
}

FW_BUILTIN(F_MpGridAddRectangle)
{
    Motion_GridAddRectangle(Arg_RoundOrZero(args, 0), (float)Arg_RoundOrZero(args, 1), (float)Arg_RoundOrZero(args, 2),
                            (float)Arg_RoundOrZero(args, 3), (float)Arg_RoundOrZero(args, 4));
}

FW_BUILTIN(F_MpGridGetCell)
{
    SValue_SetReal(result,
                   Motion_GridGetCell(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2)));
}

FW_BUILTIN(F_MpGridAddInstances)
{
    int32_t obj = Arg_RoundOrZero(args, 1);
    bool precise = Arg_BoolOrFalse(args, 2);
    // -1 and -2 pass only self or other, with the grid id rounded; the other branch truncates the
    // grid id, so 1.6 names grid 2 here and grid 1 below.
    if (obj == -1 || obj == -2) {
        CInstance* inst = obj == -1 ? self : other;
        if (inst != nullptr) Motion_GridAddInstances(Arg_RoundOrZero(args, 0), inst, precise);
        return;
    }
    // Other negative values add nothing.
    if (obj != COMMAND_ALL && obj < 0) return;
    int32_t grid = Arg_TruncOrZero(args, 0);
    ForEachNamed(obj, [&](CInstance* inst) { Motion_GridAddInstances(grid, inst, precise); });
}

FW_BUILTIN(F_MpGridPath)
{
    int32_t pathIndex = Arg_RoundOrZero(args, 1);
    // A bad path index returns after the report, with the result unset.
    if (CheckedPath(pathIndex) == nullptr) return;
    // Start and goal coordinates are rounded, then cast to float.
    SetBool(result, Motion_GridPath(Arg_RoundOrZero(args, 0), pathIndex, (float)Arg_RoundOrZero(args, 2),
                                    (float)Arg_RoundOrZero(args, 3), (float)Arg_RoundOrZero(args, 4),
                                    (float)Arg_RoundOrZero(args, 5), Arg_BoolOrFalse(args, 6)));
}

FW_BUILTIN(F_MpGridDraw) { Motion_GridDraw(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_MpGridToDsGrid) { Motion_GridToDsGrid(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)); }

}  // namespace

namespace {

// Rows give the script name, its handler and an argument count; move_bounce is an alias of
// move_bounce_solid.
const SBuiltinBinding kBindingRows[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
};

} // namespace

FW_BINDINGS(g_MotionBindings, kBindingRows);

void InitMotionFunctions()
{
    // The table is registered as the Motion group.
    Builtins_RegisterGroup(EBuiltinGroup::Motion, {&g_MotionBindings});
}
