// The physics services the runner core calls: the worlds of rooms and the
// world's update in place of the ordinary motion. The bodies of instances
// are built by the runner (runner/world/Instance_Physics.h).
#pragma once

#include <cstdint>

// The room's physics world, held by the room as an opaque pointer.
// A world with the room's scale and speed and its gravity (room load).
void* Physics_CreateRoomWorld(float pixelsToMetres, int32_t roomSpeed, float gravityX, float gravityY);
// A world for a copied room, from the source room's world.
void* Physics_CopyWorld(const void* world);
void Physics_FreeWorld(void* world);

// One update of a room's world (held by the room as an opaque pointer) at
// the room speed; anyOnPath tells whether an instance follows a path.
void Physics_UpdateWorld(void* world, int32_t roomSpeed, bool anyOnPath);
