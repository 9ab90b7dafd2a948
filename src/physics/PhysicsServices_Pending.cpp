// Placeholders for the physics and particle services until they are built.
// Each logs that it is not built and answers with a failure or neutral value.
#include "physics/PhysicsServices.h"

#include "base/Service.h"

void Physics_InstallErrorHandler() { FW_SERVICE_NOT_BUILT(); }
void PhysicsFixture_Delete(int) { FW_SERVICE_NOT_BUILT(); }
void PhysicsFixture_DeleteAll() { FW_SERVICE_NOT_BUILT(); }
void PhysicsJoint_DeleteAll() { FW_SERVICE_NOT_BUILT(); }

void Particle_Reset() { FW_SERVICE_NOT_BUILT(); }
int Particle_CreateShapeTextures()
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
void Particle_UpdateAll() { FW_SERVICE_NOT_BUILT(); }
void Effect_Clear() { FW_SERVICE_NOT_BUILT(); }
void Particle_Shutdown() { FW_SERVICE_NOT_BUILT(); }
void InitParticleFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitPhysicsFunctions() { FW_SERVICE_NOT_BUILT(); }
