// Entering and leaving rooms, carried out between two frames: Run_EndRoom
// performs the room-end events, keeps the persistent instances and keeps or
// deletes the room in play; Run_StartRoom makes or reuses the room in play,
// brings the persistent instances in, and performs the create events and
// creation codes of new instances, the game-start event on the first room,
// the room creation code and the room-start event. The rooms in play and
// the current room are in runner/world/Room_InPlay.h.
#pragma once

#include <cstdint>

#include "runner/world/Room_InPlay.h"
#include "script/Instance_Fwd.h"

class CRoom;

// Persistent instances carried from the room being left into the next one.
extern CInstance** g_KeptInstances;
extern int32_t g_KeptCount;
extern int32_t g_KeptCapacity;
// Deletes the instances kept for the next room and empties their list.
void Run_FreeKeptInstances();

void Run_StartRoom(int32_t roomIndex, bool first);
void Run_EndRoom(bool gameEnd);
void Run_GotoRoom(int32_t roomIndex);
// Sizes the table to the number of rooms, all empty (game start).
void Run_InitRoomsInPlay(int32_t count);
// Deletes every room in play (game end and restart); the current room goes.
void Run_FreeRoomsInPlay();
