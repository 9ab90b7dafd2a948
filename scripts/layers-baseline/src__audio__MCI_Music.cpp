// One edge, source -> header: MCI_Music.cpp depends on runner's Main.h.
src/audio/MCI_Music.cpp -> src/runner/Main.h
