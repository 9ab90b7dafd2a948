// Registration of the physics built-ins.
#pragma once

// The physics group: worlds, bodies, fixtures and joints, and with them the
// particle built-ins of the physics group (InitPhysicsParticleFunctions,
// defined in Function_PhysicsParticles.cpp).
void InitPhysicsFunctions();
void InitPhysicsParticleFunctions();
