// Rooms: the stage instances live on. One class serves two roles: a room
// definition (from the ROOM chunk, room_add or room_duplicate) holds the
// settings and the instance and tile entries a room in play is built from;
// a room in play holds live instances in its active and deactivated lists,
// and its tiles.
//
// The record itself (CRoom, its tiles, views and backgrounds) is in
// Room_Record.h, below the instances' life that a room's lists hold.
#pragma once

#include "runner/world/Room_Record.h"

void RoomEntryLists_Release(SRoomEntryLists* lists);

// Applies the deferred lists to the current room and empties them: the
// instances that changed object are relinked, those that changed depth take
// their new place in the active list, and the activation requests move
// instances between the active and deactivated lists. The step does this
// after each stage; leaving a persistent room does it before the room is
// put aside, so that nothing of that room waits on the lists for the next.
void Room_FlushDeferredLists();

// Puts the instances of a room read from a save where a room in play keeps
// them: the current room's active and deactivated instances into the id
// table and its active ones into their objects' lists; for a room that is
// not current, its deactivated instances into the id table (as when a
// persistent room is left).
void GameSave_JoinRoom(CRoom* room, bool current);
