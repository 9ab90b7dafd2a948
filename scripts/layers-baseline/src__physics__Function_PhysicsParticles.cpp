src/physics/Function_PhysicsParticles.cpp -> src/builtins/BufferTable.h
src/physics/Function_PhysicsParticles.cpp -> src/builtins/Function_Data_Structures.h
src/physics/Function_PhysicsParticles.cpp -> src/builtins/Function_Misc.h
