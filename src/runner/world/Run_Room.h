// Entering and leaving rooms, carried out between two frames: Run_EndRoom
// performs the room-end events, keeps the persistent instances and keeps or
// deletes the room in play; Run_StartRoom makes or reuses the room in play,
// brings the persistent instances in, and performs the create events and
// creation codes of new instances, the game-start event on the first room,
// the room creation code and the room-start event.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"

class CRoom;

// Rooms in play by room index (an empty slot: none).
extern CRoom** g_RoomsInPlay;
extern int32_t g_RoomsInPlayCount;
extern CRoom* g_CurrentRoom;
extern int32_t g_CurrentRoomIndex;
// Persistent instances carried from the room being left into the next one.
extern CInstance** g_KeptInstances;
extern int32_t g_KeptCount;
extern int32_t g_KeptCapacity;

void Run_SetCurrentRoom(CRoom* room);
void Run_StartRoom(int32_t roomIndex, bool first);
void Run_EndRoom(bool gameEnd);
void Run_GotoRoom(int32_t roomIndex);
// Sizes the table to the number of rooms, all empty (game start).
void Run_InitRoomsInPlay(int32_t count);
// Deletes every room in play (game end and restart); the current room goes.
void Run_FreeRoomsInPlay();
// The deferred list of activation requests: the activation built-ins add
// one; the frame applies them to the current room between phases.
extern int32_t g_ActivationRequests;
void Run_AddActivationRequest();
int32_t Run_ActivationRequestCount();
// Empties the list of activation requests (the frame's deferred list).
void Run_ClearActivationRequests();
