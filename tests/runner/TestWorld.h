// An empty world for the tests of the runner's world and of the built-ins
// that act on it: no objects, no instances, one empty room in play as the
// current room, no room change pending. End frees it all again.
#pragma once

#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"

inline CRoom* TestWorld_Begin()
{
    // No error reported yet: a fatal report of an earlier test in the
    // process would silence the reports this world's test looks for.
    Code_Error_ResetState();
    g_PendingRoom = PENDING_ROOM_NONE;
    Runner_InstallScriptHost();
    Object_Init();
    Room_Init();
    Instance_InitIds();
    g_LastInstanceId = 100000;
    Run_InitRoomsInPlay(1);
    CRoom* room = new CRoom();
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    return room;
}

inline void TestWorld_End()
{
    Run_FreeRoomsInPlay();
    Room_Free();
    Instance_DeleteAll();
    Instance_FreeIds();
    Object_Free();
    ObjectLists_Free();
    Instance_FreeDeferred();
    Code_FreeAll();
    Code_Error_ResetState();
}
