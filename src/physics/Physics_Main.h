// The physics services the runner core calls: the worlds of rooms, the
// bodies of instances whose objects use physics, and the world's update in
// place of the ordinary motion.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"

class CRoom;

// The room's physics world, held by the room as an opaque pointer.
// A world with the room's scale and speed and its gravity (room load).
void* Physics_CreateRoomWorld(float pixelsToMetres, int32_t roomSpeed, float gravityX, float gravityY);
// A world for a copied room, from the source room's world.
void* Physics_CopyWorld(const void* world);
void Physics_FreeWorld(void* world);
// Builds the instance's body when its object uses physics and the room has
// a world; destroys it again; and both (the instance changed object or was
// carried into another room).
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
void Physics_FreeInstanceBody(CInstance* instance);
void Physics_RebuildInstanceBody(CInstance* instance, CRoom* room);

// One update of a room's world (held by the room as an opaque pointer) at
// the room speed; anyOnPath tells whether an instance follows a path.
void Physics_UpdateWorld(void* world, int32_t roomSpeed, bool anyOnPath);
