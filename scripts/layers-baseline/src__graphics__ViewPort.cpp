// One edge, source -> header: graphics' ViewPort.cpp depends on runner's IO_Input.h.
src/graphics/ViewPort.cpp -> src/runner/IO_Input.h
