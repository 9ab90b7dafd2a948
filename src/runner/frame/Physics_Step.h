// The game world's side of a physics step: the instances on paths move
// their bodies, the bodies move their instances, and a world that goes
// leaves no object behind on an instance. The physics engine calls these
// through its host table (physics/PhysicsHost.h).
#pragma once

#include <cstdint>

class CPhysicsWorld;

// Moves the room's instances that follow a path along it (with the path's
// end event) and puts the bodies that are not dynamic where they are now.
void PhysicsStep_FollowPaths(CPhysicsWorld* world);
// Writes each body's position (less its rotated offset) and angle back to
// its instance.
void PhysicsStep_WriteBack(CPhysicsWorld* world);
// Deletes the objects of this world that the room's instances hold.
void PhysicsStep_ForgetInstances(CPhysicsWorld* world);
// The objects the object collides with, from the collision table; fills at
// most capacity of them and returns how many there are.
int32_t PhysicsStep_CollisionPartners(int32_t objectIndex, int32_t* partners, int32_t capacity);
