// The physics bodies of instances, built from their object's physics
// properties in the room's world (physics/Physics_Main.h).
#pragma once

#include "script/Instance_Fwd.h"

class CRoom;

// Builds the instance's body when its object uses physics and the room has
// a world; destroys it again; and both (the instance changed object or was
// carried into another room).
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
void Physics_FreeInstanceBody(CInstance* instance);
void Physics_RebuildInstanceBody(CInstance* instance, CRoom* room);
