// The physics services the runner core calls: the worlds of rooms and the
// world's update in place of the ordinary motion.
#include "physics/Physics_Main.h"

#include "physics/PhysicsWorld_Class.h"

void* Physics_CreateRoomWorld(float pixelsToMetres, int32_t roomSpeed, float gravityX, float gravityY)
{
    auto* world = new CPhysicsWorld(pixelsToMetres, roomSpeed);
    world->SetGravity(gravityX, gravityY);
    return world;
}

void* Physics_CopyWorld(const void* world)
{
    return new CPhysicsWorld(static_cast<const CPhysicsWorld*>(world));
}

void Physics_FreeWorld(void* world) { delete static_cast<CPhysicsWorld*>(world); }

void Physics_UpdateWorld(void* world, int32_t roomSpeed, bool anyOnPath)
{
    if (world) static_cast<CPhysicsWorld*>(world)->Update(roomSpeed, anyOnPath);
}
