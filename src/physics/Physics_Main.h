// The physics services the runner core calls: the worlds of rooms and their
// update in place of the ordinary motion.
#pragma once

#include <cstdint>

// One update of a room's world (held by the room as an opaque pointer) at
// the room speed; anyOnPath tells whether an instance follows a path.
void Physics_UpdateWorld(void* world, int32_t roomSpeed, bool anyOnPath);
