// The rooms in play and the current room: the state the instances and the
// events read of the room they are in, apart from the room change
// (runner/rooms/Run_Room.h) that sets it.
#pragma once

#include <cstdint>

class CRoom;

// Rooms in play by room index (an empty slot: none).
extern CRoom** g_RoomsInPlay;
extern int32_t g_RoomsInPlayCount;
extern CRoom* g_CurrentRoom;
extern int32_t g_CurrentRoomIndex;
void Run_SetCurrentRoom(CRoom* room);
// The deferred list of activation requests: the activation built-ins add
// one; the frame applies them to the current room between phases.
extern int32_t g_ActivationRequests;
void Run_AddActivationRequest();
int32_t Run_ActivationRequestCount();
// Empties the list of activation requests (the frame's deferred list).
void Run_ClearActivationRequests();
