// Five edges from Function_Physics.cpp: builtins' Function_Misc.h, then runner's Instance_Class,
// Object_Class, Room_Class and Run_Room headers.
src/physics/Function_Physics.cpp -> src/builtins/Function_Misc.h
src/physics/Function_Physics.cpp -> src/runner/Instance_Class.h
src/physics/Function_Physics.cpp -> src/runner/Object_Class.h
src/physics/Function_Physics.cpp -> src/runner/Room_Class.h
src/physics/Function_Physics.cpp -> src/runner/Run_Room.h
