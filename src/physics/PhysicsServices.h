// What the runner core and the foundation need of the physics and particle
// subsystem, apart from the physics classes themselves (world, objects,
// fixtures), which come with that subsystem. The particle services are
// declared with the rest of the particle module in physics/Particle_Main.h.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"

class CRoom;

void Physics_InstallErrorHandler();
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_DeleteAll();
void PhysicsJoint_DeleteAll();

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

void Particle_Reset();
int Particle_CreateShapeTextures();
void Particle_UpdateAll();
void Effect_Clear();
void Particle_Shutdown();
void InitParticleFunctions();
void InitPhysicsFunctions();
// The particle built-ins of the physics group (registered by InitPhysicsFunctions).
void InitPhysicsParticleFunctions();
