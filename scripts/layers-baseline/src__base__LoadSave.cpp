// One edge, source -> header: base's LoadSave.cpp depends on runner's Main.h.
src/base/LoadSave.cpp -> src/runner/Main.h
