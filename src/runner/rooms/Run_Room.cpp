#include "runner/rooms/Run_Room.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "physics/Particle_Main.h"
#include "runner/world/Event_Class.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Physics.h"
#include "runner/control/Run_Control.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/rooms/Room_Main.h"
#include "script/Code_Exec.h"

CInstance** g_KeptInstances = nullptr;
int32_t g_KeptCount = 0;
int32_t g_KeptCapacity = 0;

static void Sweep()
{
    if (g_CurrentRoom) g_CurrentRoom->SweepDeleted();
}

static void GrowRoomsInPlay(int32_t count)
{
    if (count <= g_RoomsInPlayCount) return;
    g_RoomsInPlay = (CRoom**)MemoryManager_Realloc(g_RoomsInPlay, sizeof(CRoom*) * (size_t)count);
    for (int32_t i = g_RoomsInPlayCount; i < count; i++) g_RoomsInPlay[i] = nullptr;
    g_RoomsInPlayCount = count;
}

void Run_InitRoomsInPlay(int32_t count)
{
    Run_FreeRoomsInPlay();
    GrowRoomsInPlay(count);
}

void Run_FreeRoomsInPlay()
{
    for (int32_t i = 0; i < g_RoomsInPlayCount; i++) {
        CRoom* room = g_RoomsInPlay[i];
        if (!room) continue;
        // A room that is not current keeps its instances out of the id
        // table; the current room's leave it as the room deletes them.
        delete room;
    }
    MemoryManager_Free(g_RoomsInPlay);
    g_RoomsInPlay = nullptr;
    g_RoomsInPlayCount = 0;
    g_CurrentRoom = nullptr;
}

void Run_EndRoom(bool gameEnd)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    Sweep();
    int32_t savedPending = g_PendingRoom;
    g_PendingRoom = PENDING_ROOM_NONE;
    Event_PerformAll(EVENT_OTHER, ev_room_end);
    Sweep();
    if (gameEnd) {
        Event_PerformAll(EVENT_OTHER, ev_game_end);
        Sweep();
    }
    g_PendingRoom = savedPending;
    IO_ClearVirtualKeys();

    // Keep the persistent instances as free-standing copies.
    g_KeptCount = 0;
    if (g_KeptCapacity < 10) {
        g_KeptInstances = (CInstance**)MemoryManager_Realloc(g_KeptInstances, sizeof(CInstance*) * 10);
        g_KeptCapacity = 10;
    }
    CInstance* next = nullptr;
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = next) {
        next = inst->m_pNext;
        if (inst->m_Deleted || inst->m_Deactivated || !inst->persistent) continue;
        if (g_KeptCount + 1 > g_KeptCapacity) {
            g_KeptCapacity = g_KeptCount + 1 + 5;
            g_KeptInstances = (CInstance**)MemoryManager_Realloc(g_KeptInstances, sizeof(CInstance*) * (size_t)g_KeptCapacity);
        }
        auto* kept = new CInstance(inst->x, inst->y, inst->id, inst->object_index, false);
        g_KeptInstances[g_KeptCount++] = kept;
        kept->CopyFrom(inst, false);
        Instance_MarkDeleted(inst);
    }
    Sweep();

    if (room->room_persistent) {
        // Changes of object, depth and activation made in the room-end event
        // are settled here, in the room they belong to: the lists are
        // applied to the current room, which the next step is no longer.
        Room_FlushDeferredLists();
        // The persistent instances have gone with the kept copies; one that
        // is still here (activated in the room-end event, so not on the
        // active list when the copies were taken) stays with the room.
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNext) {
            if (inst->m_Deleted || inst->m_Deactivated) continue;
            while (inst->m_pMemberships) inst->m_pMemberships->m_pObject->RemoveInstance(inst);
            Instance_IdRemove(inst);
        }
        // The room's deactivated instances stay in the id table while the
        // room is not current.
    } else {
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNext) Instance_IdRemove(inst);
        for (CInstance* inst = room->m_Deactivated.m_pFirst; inst; inst = inst->m_pNext) Instance_IdRemove(inst);
        if (g_CurrentRoomIndex >= 0 && g_CurrentRoomIndex < g_RoomsInPlayCount && g_RoomsInPlay[g_CurrentRoomIndex] == room)
            g_RoomsInPlay[g_CurrentRoomIndex] = nullptr;
        delete room;
        g_CurrentRoom = nullptr;
    }
    Run_ClearActivationRequests();
}

void Run_StartRoom(int32_t n, bool first)
{
    g_PendingRoom = PENDING_ROOM_NONE;
    if (first) IO_Clear();
    Effect_Clear();
    if (n < 0) n = 0;
    GrowRoomsInPlay(n + 1);
    g_CurrentRoomIndex = n;
    Run_SetCurrentRoom(g_RoomsInPlay[n]);
    const bool reused = g_CurrentRoom != nullptr;
    if (reused) {
        for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst; inst = inst->m_pNext) {
            if (inst->m_pObject && !inst->m_pMemberships) inst->m_pObject->AddInstance(inst);
            Instance_IdInsert(inst);
        }
    } else {
        auto* room = new CRoom();
        g_RoomsInPlay[n] = room;
        room->CopyFrom(Room_Get(n), true);
        Run_SetCurrentRoom(room);
    }
    GR_SizeScreenToRoom();

    // Bring in the kept instances.
    CRoom* room = g_CurrentRoom;
    for (int32_t i = 0; i < g_KeptCount; i++) {
        CInstance* k = g_KeptInstances[i];
        // The room's own copy of that persistent instance, made again from
        // the definition, is found by id (active or deactivated).
        CInstance* target = Instance_Lookup(k->id);
        if (target) {
            if (target->m_Deactivated) {
                room->m_Deactivated.Unlink(target);
                target->m_Deactivated = 0;
                target->CopyFrom(k, true);
                room->m_Active.InsertByDepth(target);
            } else {
                // It becomes the kept copy in place: its list links and
                // sorted depth stay those of the room's own instance, so
                // it keeps its place among instances of equal depth; at
                // another depth it moves to the place of that depth.
                target->CopyFrom(k, true);
                if (target->depth != target->m_SortedDepth) {
                    room->m_Active.Unlink(target);
                    room->m_Active.InsertByDepth(target);
                }
            }
        } else {
            target = new CInstance(k->x, k->y, k->id, k->object_index, false);
            target->CopyFrom(k, true);
            room->m_Active.InsertByDepth(target);
            Instance_IdInsert(target);
        }
        Physics_RebuildInstanceBody(target, room);
        target->m_CarriedOver = 1;
        delete k;
        g_KeptInstances[i] = nullptr;
    }
    MemoryManager_Free(g_KeptInstances);
    g_KeptInstances = nullptr;
    g_KeptCapacity = 0;
    g_KeptCount = 0;

    if (!reused) {
        for (int32_t i = 0; i < room->m_CreationOrderCount; i++) {
            CInstance* inst = Instance_Lookup(room->m_pCreationOrder[i]);
            if (!inst) continue;
            if (inst->m_CarriedOver) {
                inst->m_CarriedOver = 0;
                continue;
            }
            if (inst->m_Deleted) continue;
            Event_PerformAs(inst, inst, inst->object_index, EVENT_CREATE, 0);
            if (CCode* code = inst->Extra().m_pCreationCode) Code_Exec_RunReport(inst, inst, code, nullptr);
            inst->m_Created = 1;
        }
        MemoryManager_Free(room->m_pCreationOrder);
        room->m_pCreationOrder = nullptr;
        room->m_CreationOrderCount = 0;
    }
    Sweep();
    g_KeptCount = 0;
    if (first) {
        Event_PerformAll(EVENT_OTHER, ev_game_start);
        Sweep();
    }
    if (!reused && g_CurrentRoom && g_CurrentRoom->m_pCreationCodeText && g_CurrentRoom->m_pCreationCode) {
        auto* temp = new CInstance(0, 0, 0, 0, false);
        Code_Exec_RunReport(temp, temp, g_CurrentRoom->m_pCreationCode, nullptr);
        delete temp;
        if (g_Headless) {
            // A headless run ends here, through the normal shutdown (game-end
            // events, files closed, scores saved), with exit code 0 - unless
            // a fatal error has already ended it with its own code.
            if (!Main_IsEnding()) Main_EndProcess(0);
            return;
        }
    }
    Event_PerformAll(EVENT_OTHER, ev_room_start);
    Sweep();
}

void Run_GotoRoom(int32_t roomIndex)
{
    Run_EndRoom(false);
    Run_StartRoom(roomIndex, false);
}

void Run_FreeKeptInstances()
{
    for (int32_t i = 0; i < g_KeptCount; i++) delete g_KeptInstances[i];
    if (g_KeptInstances) MemoryManager_Free(g_KeptInstances);
    g_KeptInstances = nullptr;
    g_KeptCount = 0;
    g_KeptCapacity = 0;
}
