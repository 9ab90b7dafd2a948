// Two edges from PhysicsObject_Class.cpp, both into runner: Instance_Class.h and Object_Class.h.
src/physics/PhysicsObject_Class.cpp -> src/runner/Instance_Class.h
src/physics/PhysicsObject_Class.cpp -> src/runner/Object_Class.h
