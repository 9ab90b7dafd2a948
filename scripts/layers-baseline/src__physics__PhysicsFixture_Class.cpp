// Two edges from PhysicsFixture_Class.cpp, both into runner: Instance_Class.h and Object_Class.h.
src/physics/PhysicsFixture_Class.cpp -> src/runner/Instance_Class.h
src/physics/PhysicsFixture_Class.cpp -> src/runner/Object_Class.h
