// Placeholders for the particle services until they are built.
// Each logs that it is not built and answers with a failure or neutral value.
#include "physics/PhysicsServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))


FW_WEAK void Particle_Reset() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK int Particle_CreateShapeTextures()
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Particle_UpdateAll() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Effect_Clear() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Particle_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitParticleFunctions() { FW_SERVICE_NOT_BUILT(); }
