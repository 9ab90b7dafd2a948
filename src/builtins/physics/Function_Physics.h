// Registration of the physics built-ins.
#pragma once

// The particle built-ins of the physics group, registered by
// InitPhysicsFunctions (builtins/Register.h) after the worlds, bodies,
// fixtures and joints.
void InitPhysicsParticleFunctions();
