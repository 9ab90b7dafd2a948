// What the runner core and the foundation need of the physics and particle
// subsystem, apart from the physics classes themselves (world, objects,
// fixtures), which come with that subsystem. Until it is built, each of
// these is a placeholder that reports itself as not built and answers with
// a failure or neutral value.
#pragma once

void Physics_InstallErrorHandler();
void PhysicsFixture_Delete(int id);
void PhysicsFixture_DeleteAll();
void PhysicsJoint_DeleteAll();

void Particle_Reset();
int Particle_CreateShapeTextures();
void Particle_UpdateAll();
void Effect_Clear();
void Particle_Shutdown();
void InitParticleFunctions();
void InitPhysicsFunctions();
