// Four edges from Function_Particle.cpp: builtins' Function_Misc.h, then runner's Room_Class,
// Run_Frame and Run_Room.
src/physics/Function_Particle.cpp -> src/builtins/Function_Misc.h
src/physics/Function_Particle.cpp -> src/runner/Room_Class.h
src/physics/Function_Particle.cpp -> src/runner/Run_Frame.h
src/physics/Function_Particle.cpp -> src/runner/Run_Room.h
