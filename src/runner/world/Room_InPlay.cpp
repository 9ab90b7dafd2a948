/*
 * Holds the table of rooms in play, the current room with its index (-1 before any room), and the
 * count of pending activation requests with their accessors.
 */
#include "runner/world/Room_InPlay.h"

CRoom** g_RoomsInPlay = nullptr;
int32_t g_RoomsInPlayCount = 0;
CRoom* g_CurrentRoom = nullptr;
int32_t g_CurrentRoomIndex = -1;
int32_t g_ActivationRequests = 0;

void Run_AddActivationRequest()
{
    g_ActivationRequests++;
}

int32_t Run_ActivationRequestCount()
{
    return g_ActivationRequests;
}

void Run_ClearActivationRequests()
{
    g_ActivationRequests = 0;
}

void Run_SetCurrentRoom(CRoom* room)
{
    g_CurrentRoom = room;
}
