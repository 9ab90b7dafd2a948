// One edge, source -> header: Function_PhysicsParticles.cpp depends on builtins' Function_Misc.h.
src/physics/Function_PhysicsParticles.cpp -> src/builtins/Function_Misc.h
