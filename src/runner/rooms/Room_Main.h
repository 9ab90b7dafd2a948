// The room table: every room definition by room index with its name, the
// room order the game moves through, the ROOM chunk reader, the compile step
// for creation code held as source text, the look-ups and the run-time
// additions (room_add, room_duplicate, room_assign).
#pragma once

#include <cstddef>
#include <cstdint>

class CRoom;

extern CRoom** g_Rooms;
extern char** g_RoomNames;
extern int32_t g_RoomCount;
extern int32_t* g_RoomOrder;
extern int32_t g_RoomOrderCount;

void Room_Init();
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Room_LoadOrder(const uint8_t* header, uint32_t length, int32_t version);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
bool Room_Prepare();
void Room_Free();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t index);
int32_t Room_Next(int32_t index);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);
