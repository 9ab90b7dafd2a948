// One edge, source -> header: net's Profiler.cpp depends on runner's Main.h.
src/net/Profiler.cpp -> src/runner/Main.h
