// What the physics engine asks of the game world. Bodies carry their owner
// (an instance) but the engine never looks inside it: moving owners along
// paths, writing body positions back, firing collision events, the objects'
// collision partners, parents and names all come through this table, which
// the game world fills at start-up. A null member means no game world: the
// engine then skips that part (no owners to move, no events to fire).
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"

class CPhysicsObject;
class CPhysicsWorld;

// Where an owner stands when a body is made for it: its object, position in
// room pixels and image angle in degrees.
struct SPhysicsOwnerPlace {
    int32_t objectIndex;
    float x, y;
    float angle;
};

struct SPhysicsHost {
    // The world of the room in play, or null.
    CPhysicsWorld* (*currentWorld)();
    // Before a step, when some instance follows a path: moves those
    // instances along and puts the bodies that are not dynamic where they are.
    void (*syncBodiesFromOwners)(CPhysicsWorld* world);
    // After a step: the bodies' positions and angles back to their owners.
    void (*syncOwnersFromBodies)(CPhysicsWorld* world);
    // The world goes: the owners in the room drop their objects in it.
    void (*forgetOwners)(CPhysicsWorld* world);
    // A contact between two owners: the collision events, both ways.
    void (*contact)(CInstance* a, CInstance* b);
    // The objects an object collides with, in the order of the collision
    // table; fills at most capacity of them and returns how many there are.
    int32_t (*collisionPartners)(int32_t objectIndex, int32_t* partners, int32_t capacity);
    // The object's parent, or -1 when it has none that exists.
    int32_t (*objectParent)(int32_t objectIndex);
    // Names for error texts.
    const char* (*objectName)(int32_t objectIndex);
    const char* (*ownerName)(CInstance* owner);
    // Binding: where the owner stands, the object it holds and its new one.
    void (*ownerPlace)(CInstance* owner, SPhysicsOwnerPlace* out);
    CPhysicsObject* (*ownerObject)(CInstance* owner);
    void (*setOwnerObject)(CInstance* owner, CPhysicsObject* object);
};
extern SPhysicsHost g_PhysicsHost;
