// One edge, source -> header: base's FileM.cpp depends on runner's Main.h.
src/base/FileM.cpp -> src/runner/Main.h
