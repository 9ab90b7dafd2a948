// Fills the physics engine's host table from the game world.
#pragma once

// Points the physics engine at the room in play, its instances, objects
// and collision events.
void Runner_InstallPhysicsHost();
