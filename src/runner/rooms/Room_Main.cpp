/*
 * Keeps the room table as two parallel arrays, g_Rooms and g_RoomNames, indexed by room index and
 * grown together, plus the room order array read from the general chunk header. Room_Init empties
 * the tables and installs the callbacks the view ports and the general chunk reader use to reach
 * room state. Room_Load then fills the table from the room chunk, and Room_Prepare compiles
 * creation code that is held only as source text. Room_Load frees the rooms but not the order, so
 * the order may be read before or after it. The run-time additions append new rooms with generated
 * names.
 */
#include "runner/rooms/Room_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "graphics/textures/ViewPort.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/world/Room_InPlay.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

// A slot here may be null where the chunk's offset was zero; every look-up goes through
// Room_Exists for that reason.
CRoom** g_Rooms = nullptr;
char** g_RoomNames = nullptr;
int32_t g_RoomCount = 0;
int32_t* g_RoomOrder = nullptr;
int32_t g_RoomOrderCount = 0;

namespace {
int32_t s_RoomCapacity = 0;

void EnsureCapacity(int32_t count)
{
    if (count <= s_RoomCapacity) return;
    // Grows by half plus four, so a request for 10 gives room for 19; the new slots are nulled so
    // unfilled indices read as absent.
    int32_t capacity = count + count / 2 + 4;
    g_Rooms = (CRoom**)MemoryManager_Realloc(g_Rooms, sizeof(CRoom*) * (size_t)capacity);
    g_RoomNames = (char**)MemoryManager_Realloc(g_RoomNames, sizeof(char*) * (size_t)capacity);
    for (int32_t i = s_RoomCapacity; i < capacity; i++) {
        g_Rooms[i] = nullptr;
        g_RoomNames[i] = nullptr;
    }
    s_RoomCapacity = capacity;
}

// Resetting the capacity to zero means the next EnsureCapacity reallocates from null pointers.
void FreeRooms()
{
    for (int32_t i = 0; i < g_RoomCount; i++) {
        delete g_Rooms[i];
        MemoryManager_Free(g_RoomNames[i]);
    }
    MemoryManager_Free(g_Rooms);
    MemoryManager_Free(g_RoomNames);
    g_Rooms = nullptr;
    g_RoomNames = nullptr;
    g_RoomCount = 0;
    s_RoomCapacity = 0;
}

void FreeTable()
{
    FreeRooms();
    MemoryManager_Free(g_RoomOrder);
    g_RoomOrder = nullptr;
    g_RoomOrderCount = 0;
}
} // namespace

namespace {

// The room in play as the view ports and the mouse mapping see it.
bool CurrentRoomSize(int32_t* width, int32_t* height)
{
    if (g_CurrentRoom == nullptr) return false;
    *width = g_CurrentRoom->room_width;
    *height = g_CurrentRoom->room_height;
    return true;
}

bool CurrentRoomView(int n, SRoomViewInfo* info)
{
    // Only indices 0 to 7 are answered, and a view counts as visible only when the room has views
    // enabled and that view is set visible.
    if (g_CurrentRoom == nullptr || n < 0 || n >= 8) return false;
    const SView& v = g_CurrentRoom->m_Views[n];
    info->visible = g_CurrentRoom->view_enabled && v.view_visible;
    info->x = v.view_xview;
    info->y = v.view_yview;
    info->width = v.view_wview;
    info->height = v.view_hview;
    info->surface = v.view_surface_id;
    return true;
}

} // namespace

void Room_Init()
{
    FreeTable();
    g_RoomViewQuery = {CurrentRoomSize, CurrentRoomView};
    g_Gen8RoomHost = {Room_SetLastInstanceId, Room_SetLastTileId, Room_LoadOrder};
}

void Room_Free()
{
    g_CurrentRoom = nullptr;
    FreeTable();
}

bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    CDataReader r(file, fileSize);
    size_t bodyAt = (size_t)(body - file);
    uint32_t count;
    size_t offsetsAt;
    // The list is a 4-byte count followed by one 4-byte offset per room, so three rooms need at
    // least 16 bytes of chunk.
    if (!r.List(bodyAt, &count, &offsetsAt) || (size_t)count * 4 + 4 > length) {
        Object_SetLoadError("the room list lies outside the chunk");
        return false;
    }
    // The room order may have been read from the general chunk already.
    FreeRooms();
    EnsureCapacity((int32_t)count);
    g_RoomCount = (int32_t)count;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t entry = 0;
        r.U32(offsetsAt + (size_t)i * 4, &entry);
        if (entry == 0) continue;
        auto* room = new CRoom();
        g_Rooms[i] = room;
        // On failure the partly loaded room stays in its slot with g_RoomCount already at the full
        // count, so a later FreeRooms deletes it along with the earlier rooms.
        if (!room->Load(entry, file, fileSize)) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "room %u lies outside the data file", i);
            Object_SetLoadError(reason);
            return false;
        }
        MemoryManager_Free(g_RoomNames[i]);
        // The table keeps its own copy of the name, separate from the room's.
        g_RoomNames[i] = room->m_pName ? MemStrDup(room->m_pName) : nullptr;
    }
    return true;
}

void Room_LoadOrder(const uint8_t* header, uint32_t length, int32_t version)
{
    MemoryManager_Free(g_RoomOrder);
    g_RoomOrder = nullptr;
    g_RoomOrderCount = 0;
    CDataReader r(header, length);
    // Where the order sits in the header depends on the version; a header too short for the count
    // and its entries leaves the order empty, and Room_First and Room_Last then return -1.
    size_t at = GEN8_RoomOrderOffset(version);
    uint32_t count;
    if (!r.U32(at, &count) || !r.Has(at + 4, (size_t)count * 4)) return;
    if (count == 0) return;
    g_RoomOrder = (int32_t*)MemoryManager_Alloc(sizeof(int32_t) * count);
    for (uint32_t i = 0; i < count; i++) r.I32(at + 4 + (size_t)i * 4, &g_RoomOrder[i]);
    g_RoomOrderCount = (int32_t)count;
}

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { g_LastTileId = id; }

// Reported without ending the game; start-up then stops with its own
// message.
static void ReportCompileError()
{
    const std::string text = std::string("COMPILATION ERROR in room script\n") + (g_CodeErrorText ? g_CodeErrorText : "");
    g_CodeErrorFlag = false;
    Code_Error_Runtime(text.c_str(), false);
}

bool Room_Prepare()
{
    // Compilation is needed only when there is neither a code chunk nor native code.
    if (g_CodeChunkPresent || g_CodeIsNative) return true;
    bool ok = true;
    for (int32_t i = 0; i < g_RoomCount; i++) {
        CRoom* room = g_Rooms[i];
        if (!room) continue;
        char name[512];
        const char* roomName = room->m_pName ? room->m_pName : "";
        // Only rooms with non-empty source text and an uncompiled code object are compiled, so
        // calling this again skips work already done; a failure here ends the whole step at once.
        if (room->m_pCreationCodeText && *room->m_pCreationCodeText && room->m_pCreationCode &&
            !room->m_pCreationCode->m_Compiled) {
            std::snprintf(name, sizeof name, "Room.%s", roomName);
            if (!room->m_pCreationCode->Compile(name)) {
                ReportCompileError();
                return false;
            }
        }
        SRoomEntryLists* e = room->m_pEntries;
        for (int32_t k = 0; e && k < e->instanceCount; k++) {
            CCode* code = Code_Get(e->instances[k].code);
            if (!code || code->m_Compiled) continue;
            // For example, the third instance entry of room "level1" is compiled as
            // "Instance.level1.2".
            std::snprintf(name, sizeof name, "Instance.%s.%d", roomName, k);
            if (!code->Compile(name)) {
                ReportCompileError();
                // The rest of this room's instance entries are skipped; later
                // rooms still compile, and the step as a whole fails.
                ok = false;
                break;
            }
        }
    }
    return ok;
}

bool Room_Exists(int32_t index)
{
    return index >= 0 && index < g_RoomCount && g_Rooms[index];
}

CRoom* Room_Get(int32_t index)
{
    return Room_Exists(index) ? g_Rooms[index] : nullptr;
}

const char* Room_GetName(int32_t index)
{
    if (!Room_Exists(index) || !g_RoomNames[index]) return "<undefined>";
    return g_RoomNames[index];
}

int32_t Room_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_RoomCount; i++)
        if (g_Rooms[i] && g_RoomNames[i] && std::strcmp(g_RoomNames[i], name) == 0) return i;
    return -1;
}

// These follow the room order, not the room index.
int32_t Room_First() { return g_RoomOrderCount > 0 ? g_RoomOrder[0] : -1; }
int32_t Room_Last() { return g_RoomOrderCount > 0 ? g_RoomOrder[g_RoomOrderCount - 1] : -1; }

int32_t Room_Previous(int32_t index)
{
    // Starts at the second position, so the first room in the order, or a room not in it, has no
    // previous room.
    for (int32_t p = 1; p < g_RoomOrderCount; p++)
        if (g_RoomOrder[p] == index) return g_RoomOrder[p - 1];
    return -1;
}

int32_t Room_Next(int32_t index)
{
    // Scans backwards and stops before the last position, so the last room in the order has no
    // next room.
    for (int32_t p = g_RoomOrderCount - 2; p >= 0; p--)
        if (g_RoomOrder[p] == index) return g_RoomOrder[p + 1];
    return -1;
}

static int32_t AppendRoom(CRoom* room)
{
    int32_t n = g_RoomCount;
    EnsureCapacity(n + 1);
    char name[48];
    // With five rooms already in the table the new one is named "__newroom5", in both the table
    // and the room.
    std::snprintf(name, sizeof name, "__newroom%d", n);
    g_RoomNames[n] = MemStrDup(name);
    g_Rooms[n] = room;
    g_RoomCount = n + 1;
    room->SetName(name);
    return n;
}

int32_t Room_Add()
{
    auto* room = new CRoom();
    room->CreateEntryLists();
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index)
{
    CRoom* source = Room_Get(index);
    if (!source) return -1;
    auto* room = new CRoom();
    // Unlike Room_Assign, the copy is marked as owning its entry lists before CopyFrom runs.
    room->m_OwnsEntries = 1;
    room->CopyFrom(source, false);
    return AppendRoom(room);
}

bool Room_Assign(int32_t target, int32_t source)
{
    CRoom* from = Room_Get(source);
    if (!from || !Room_Exists(target)) return false;
    // Assigning a room to itself succeeds without copying anything.
    if (target == source) return true;
    auto* room = new CRoom();
    room->CopyFrom(from, false);
    // The target keeps its old name, so g_RoomNames needs no change.
    room->SetName(g_Rooms[target]->m_pName);
    // The old definition's entry lists are released, not freed: another
    // definition may still share them.
    delete g_Rooms[target];
    g_Rooms[target] = room;
    return true;
}
