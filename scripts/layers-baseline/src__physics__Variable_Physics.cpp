// Three edges from Variable_Physics.cpp, each into runner: Instance_Class.h, Room_Class.h and
// Run_Room.h.
src/physics/Variable_Physics.cpp -> src/runner/Instance_Class.h
src/physics/Variable_Physics.cpp -> src/runner/Room_Class.h
src/physics/Variable_Physics.cpp -> src/runner/Run_Room.h
