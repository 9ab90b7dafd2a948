/*
 * Carries out instance queries, place tests, contact moves, bouncing and room changes on the
 * current room. Search walks what an object argument names (every active instance of the room, one
 * instance by id, or an object with its descendants) and stops at the first visitor that returns
 * true; counting and placing build on it. Place tests move self to the probed point, check
 * collisions and move it back, so callers see no change of position. Room commands only record the
 * request in g_PendingRoom: -100 for game end, -200 for restart, -400 for a refused move.
 */
#include "runner/Command_Instance.h"

#include <cmath>

#include "base/RealConvert.h"

#include "runner/Instance_Class.h"
#include "runner/Instance_Motion.h"
#include "runner/Object_Class.h"
#include "runner/Room_Class.h"
#include "runner/Room_Main.h"
#include "runner/Run_Room.h"
#include "runner/VM_RunnerSeams.h"
#include "script/VM_Error.h"

namespace {

// Deleted or deactivated instances are never visited, counted or returned.
bool Live(const CInstance* inst) { return inst != nullptr && !inst->m_Deleted && !inst->m_Deactivated; }

// Calls visit for every instance the object argument names, in the searched
// order, until it returns true; gives that instance or null.
template <typename F>
CInstance* Search(int32_t object, F visit)
{
    if (object == COMMAND_ALL) {
        // COMMAND_ALL walks only the room's active list, and finds nothing when there is no
        // current room.
        if (g_CurrentRoom == nullptr) return nullptr;
        for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext)
            if (Live(inst) && visit(inst)) return inst;
        return nullptr;
    }
    // Values of 100000 and up are instance ids, and a dead or unknown id gives null. Every other
    // value goes to Object_FindByIndex.
    if (object >= 100000) {
        CInstance* inst = Instance_Lookup(object);
        return (Live(inst) && visit(inst)) ? inst : nullptr;
    }
    CObjectFW* obj = Object_FindByIndex(object);
    if (obj == nullptr) return nullptr;
    for (SObjectInstanceNode* n = obj->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
        if (Live(n->m_pInstance) && visit(n->m_pInstance)) return n->m_pInstance;
    return nullptr;
}

// Self placed at (x, y) meets no instance of the active list (solid ones
// only when solidOnly); self goes back to where it was.
bool PlaceTest(CInstance* self, float x, float y, bool solidOnly)
{
    // With no self or no room, the place counts as free.
    if (self == nullptr || g_CurrentRoom == nullptr) return true;
    float sx = self->x, sy = self->y;
    Instance_SetPosition(self, x, y);
    bool free = true;
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr && free; inst = inst->m_pNext) {
        if (inst == self || (solidOnly && !inst->solid)) continue;
        if (Instance_CollisionInstance(inst, self, true)) free = false;
    }
    Instance_SetPosition(self, sx, sy);
    return free;
}

}  // namespace

int32_t Command_InstanceNumber(int32_t object)
{
    int32_t n = 0;
    // The visitor never stops the search, so it counts every live match.
    Search(object, [&](CInstance*) {
        ++n;
        return false;
    });
    // For an object index, live instances in g_DeferredObjectChanges with that object_index are
    // added. For example, two in the room plus one deferred gives 3.
    if (object >= 0 && object < 100000 && Object_Exists(object))
        for (int32_t i = 0; i < g_DeferredObjectCount; ++i) {
            CInstance* inst = g_DeferredObjectChanges[i];
            if (Live(inst) && inst->object_index == object) ++n;
        }
    return n;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object)
{
    if (self == nullptr) return nullptr;
    float sx = self->x, sy = self->y;
    Instance_SetPosition(self, x, y);
    CInstance* found =
        Search(object, [&](CInstance* inst) { return inst != self && Instance_CollisionInstance(inst, self, true); });
    Instance_SetPosition(self, sx, sy);
    return found;
}

// PlaceEmpty tests against every instance, PlaceFree only against solid ones.
bool Command_PlaceEmpty(CInstance* self, float x, float y) { return PlaceTest(self, x, y, false); }
bool Command_PlaceFree(CInstance* self, float x, float y) { return PlaceTest(self, x, y, true); }

bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y)
{
    return Command_InstancePlace(self, x, y, object) != nullptr;
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    // Rounded to the nearest multiple, halves to even.
    float x = hsnap > 0 ? (float)(std::nearbyint(self->x / hsnap) * hsnap) : self->x;
    // For example, x 25 with hsnap 10 gives 20 and x 35 gives 40; a snap of 0 or less leaves that
    // axis as it is.
    float y = vsnap > 0 ? (float)(std::nearbyint(self->y / vsnap) * vsnap) : self->y;
    Instance_SetPosition(self, x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    Instance_SetHSpeed(self, x - self->x);
    Instance_SetVSpeed(self, y - self->y);
    Instance_SetSpeed(self, speed);
}

void Command_RoomGoto(int32_t room)
{
    // The room is stored first and replaced by -400 when it does not exist.
    g_PendingRoom = room;
    if (!Room_Exists(room)) {
        VM_RuntimeError("Unexisting room number: %d", room);
        g_PendingRoom = -400;
    }
}

void Command_RoomGotoPrevious()
{
    // In the first room no move is made; otherwise Command_RoomGoto checks the neighbour again.
    if (g_CurrentRoomIndex == Room_First()) {
        VM_RuntimeError("Moving to previous room before the first room.");
        g_PendingRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Previous(g_CurrentRoomIndex));
}

void Command_RoomGotoNext()
{
    if (g_CurrentRoomIndex == Room_Last()) {
        VM_RuntimeError("Moving to next room after the last room.");
        g_PendingRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Next(g_CurrentRoomIndex));
}

void Command_RoomRestart() { Command_RoomGoto(g_CurrentRoomIndex); }
void Command_GameEnd() { g_PendingRoom = -100; }
void Command_GameRestart() { g_PendingRoom = -200; }

// ---- Contact moves and bouncing (used by the motion built-ins) ----------

namespace {

// The test of the contact moves: every instance counts when all is set,
// else only solid ones.
bool ContactFree(CInstance* self, float x, float y, bool all)
{
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// For example, 2.6 gives 3 steps, and 0 or less gives 1000.
int32_t ContactSteps(float maximum) { return maximum <= 0 ? 1000 : Real_RoundToInt32(maximum); }

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all)
{
    // Nothing moves when self already touches an obstacle at its start.
    if (self == nullptr || !ContactFree(self, self->x, self->y, all)) return;
    int32_t n = ContactSteps(maximum);
    float r = (float)((double)direction * (double)3.1415927f / 180.0);
    // y is negated, so 90 degrees moves up: dx ≈ 0, dy = -1 per step.
    float dx = std::cos(r), dy = -std::sin(r);
    for (int32_t i = 0; i < n; ++i) {
        float nx = self->x + dx, ny = self->y + dy;
        // Self stops just before the first step that would touch.
        if (!ContactFree(self, nx, ny, all)) break;
        Instance_SetPosition(self, nx, ny);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all)
{
    if (self == nullptr) return false;
    int32_t n = ContactSteps(maximum);
    float r = (float)((double)direction * (double)3.1415927f / 180.0);
    float dx = std::cos(r), dy = -std::sin(r);
    bool free = ContactFree(self, self->x, self->y, all);
    // Self steps without testing ahead, ending at the first free spot or after n steps; if it
    // starts free, it does not move.
    for (int32_t i = 0; !free && i < n; ++i) {
        Instance_SetPosition(self, self->x + dx, self->y + dy);
        free = ContactFree(self, self->x, self->y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (self == nullptr) return;
    bool collided = false;
    if (!ContactFree(self, self->x, self->y, all)) {
        // An overlap at the start sends self back to its previous position and counts as a
        // collision.
        Instance_SetPosition(self, self->xprevious, self->yprevious);
        collided = true;
    }
    float x = self->x, y = self->y;
    if (!advanced) {
        // Each axis whose one-step move is blocked has its speed negated; when both axes are free
        // alone but the diagonal is blocked, both reverse. For example, hspeed 3 against a wall on
        // the right becomes -3.
        bool h = ContactFree(self, x + self->hspeed, y, all);
        bool v = ContactFree(self, x, y + self->vspeed, all);
        bool d = ContactFree(self, x + self->hspeed, y + self->vspeed, all);
        float hs = self->hspeed, vs = self->vspeed;
        if (!h) Instance_SetHSpeed(self, -hs);
        if (!v) Instance_SetVSpeed(self, -vs);
        if (h && v && !d) {
            Instance_SetHSpeed(self, -hs);
            Instance_SetVSpeed(self, -vs);
        }
        return;
    }
    double s = self->speed;
    // The direction is rounded to 10 degrees; a1 is the first free angle going clockwise, b1 the
    // first free one going anticlockwise, at most 35 tries each.
    int32_t t = Real_RoundToInt32(self->direction / 10.0) * 10;
    auto freeAt = [&](int32_t a) {
        double r = a * (double)3.1415927f / 180.0;
        return ContactFree(self, (float)(x + std::cos(r) * s), (float)(y - std::sin(r) * s), all);
    };
    int32_t a1 = t;
    for (int32_t k = 1; k <= 35; ++k) {
        a1 = t - 10 * k;
        if (freeAt(a1)) break;
        collided = true;
    }
    int32_t b1 = t;
    for (int32_t k = 1; k <= 35; ++k) {
        b1 = t + 10 * k;
        if (freeAt(b1)) {
            // With t+10 free and no clockwise block or overlap, nothing is in the way and the
            // direction is kept.
            if (k == 1 && !collided) return;
            break;
        }
    }
    // For example, t = 0 against a vertical wall with a1 = -90 and b1 = 90 gives 180. With no free
    // angle on either side, a1 = t-350 and b1 = t+350, which gives t+180.
    Instance_SetDirection(self, (float)(a1 + b1 + 180 - t));
}
