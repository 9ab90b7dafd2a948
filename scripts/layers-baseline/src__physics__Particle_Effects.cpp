// Three edges from Particle_Effects.cpp, each into runner: Room_Class.h, Run_Frame.h and
// Run_Room.h.
src/physics/Particle_Effects.cpp -> src/runner/Room_Class.h
src/physics/Particle_Effects.cpp -> src/runner/Run_Frame.h
src/physics/Particle_Effects.cpp -> src/runner/Run_Room.h
