// Three edges from Physics_Main.cpp, each into runner: Instance_Class.h, Object_Class.h and
// Room_Class.h.
src/physics/Physics_Main.cpp -> src/runner/Instance_Class.h
src/physics/Physics_Main.cpp -> src/runner/Object_Class.h
src/physics/Physics_Main.cpp -> src/runner/Room_Class.h
