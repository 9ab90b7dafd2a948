src/physics/Function_Particle.cpp -> src/builtins/Function_Misc.h
