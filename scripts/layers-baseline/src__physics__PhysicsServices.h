/* One edge, source -> header: physics' PhysicsServices.h depends on runner's Instance_Fwd.h. */
src/physics/PhysicsServices.h -> src/runner/Instance_Fwd.h
