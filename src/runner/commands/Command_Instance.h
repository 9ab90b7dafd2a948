// Instance and room commands: the work behind the instance, place, motion,
// room and game built-ins, done on the current room. Objects to search are
// given as -3 (every instance of the room), an instance id (INSTANCE_ID_BASE and up)
// or an object index (the object and its descendants).
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t COMMAND_ALL = -3;

// Calls visit for every live instance (neither deleted nor deactivated) the
// object argument names, in the searched order, until visit returns true;
// gives that instance, or null.
template <typename F>
CInstance* Command_ObjectSearch(int32_t object, F visit);
// The live instances of exactly this object that the current stage changed
// into it and that its lists do not hold yet (they are relinked at the
// stage's flush), until visit returns true; gives that instance, or null.
// instance_number and instance_find count them after the object's own
// instances.
template <typename F>
CInstance* Command_ChangedOfObject(int32_t object, F visit);
// Those and then the instances of exactly this object that the stage
// activated (still on the room's deactivated list), in that order.
// With-blocks, instance_exists and variable reads of the object take them
// after the object's own instances.
template <typename F>
CInstance* Command_PendingOfObject(int32_t object, F visit);

CInstance* Command_InstanceCreate(int32_t object, float x, float y);
void Command_InstanceDestroy(CInstance* instance);
void Command_InstanceChange(CInstance* instance, int32_t object, bool perform);
void Command_InstanceSetSprite(CInstance* instance, int32_t sprite);
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notme);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                      bool precise, bool notme);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notme);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                 bool precise, bool notme);
CInstance* Command_InstancePosition(float x, float y, int32_t object);
CInstance* Command_InstanceNearest(float x, float y, int32_t object);
CInstance* Command_InstanceFurthest(float x, float y, int32_t object);
bool Command_PositionMeeting(float x, float y, int32_t object);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object, bool perform);
int32_t Command_InstanceNumber(int32_t object);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// Moves one unit step at a time in the direction until the next step would
// meet an instance (all) or a solid one; at most maximum steps, 1000 when
// maximum <= 0. Nothing moves when self already meets one.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
// Moves one unit step at a time until self meets nothing; true when it ended free.
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Wraps the position around the room by the sprite's scaled size.
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical);
// Up to 100 tries at a random free place inside the room (kept inside by the
// bounding box), snapped down to the grid when a snap is above 0. An empty
// range leaves that coordinate at its low end.
void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
// Writes the window's picture as a PNG file under the name, mapped into the
// save area.
void Command_ScreenSave(const char* name);

// ---- template definitions ----------------------------------------------------------------

#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Bytecode.h"

template <typename F>
CInstance* Command_ChangedOfObject(int32_t object, F visit)
{
    for (int32_t k = 0; k < g_DeferredObjectCount; k++) {
        CInstance* inst = g_DeferredObjectChanges[k];
        if (inst->m_Deleted || inst->m_Deactivated || inst->object_index != object) continue;
        // Changed from the object itself or one of its descendants: the
        // object's list holds it already.
        CObjectFW* listed = inst->Extra().m_pPreviousObject;
        if (listed && (listed->m_Index == object || listed->IsDescendantOf(object))) continue;
        if (visit(inst)) return inst;
    }
    return nullptr;
}

template <typename F>
CInstance* Command_PendingOfObject(int32_t object, F visit)
{
    if (CInstance* found = Command_ChangedOfObject(object, visit)) return found;
    if (g_CurrentRoom == nullptr || Run_ActivationRequestCount() == 0) return nullptr;
    for (CInstance* inst = g_CurrentRoom->m_Deactivated.m_pFirst; inst != nullptr; inst = inst->m_pNext)
        if (!inst->m_Deleted && !inst->m_Deactivated && inst->object_index == object && visit(inst)) return inst;
    return nullptr;
}

template <typename F>
CInstance* Command_ObjectSearch(int32_t object, F visit)
{
    if (object == COMMAND_ALL) {
        if (g_CurrentRoom == nullptr) return nullptr;
        CInstance* next = nullptr;
        for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr; inst = next) {
            next = inst->m_pNext;
            if (!inst->m_Deleted && !inst->m_Deactivated && visit(inst)) return inst;
        }
        return nullptr;
    }
    if (object >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Lookup(object);
        return (inst != nullptr && !inst->m_Deleted && !inst->m_Deactivated && visit(inst)) ? inst : nullptr;
    }
    CObjectFW* obj = Object_FindByIndex(object);
    if (obj == nullptr) return nullptr;
    SObjectInstanceNode* next = nullptr;
    for (SObjectInstanceNode* n = obj->m_InstancesRecursive.m_pFirst; n != nullptr; n = next) {
        next = n->m_pNext;
        CInstance* inst = n->m_pInstance;
        if (!inst->m_Deleted && !inst->m_Deactivated && visit(inst)) return inst;
    }
    return nullptr;
}
