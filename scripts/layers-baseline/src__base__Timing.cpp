// One edge, source -> header: base's Timing.cpp depends on runner's Main.h.
src/base/Timing.cpp -> src/runner/Main.h
