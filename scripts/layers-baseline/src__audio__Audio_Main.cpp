// Two edges from Audio_Main.cpp, both into runner: CommandLine.h and Option_Main.h.
src/audio/Audio_Main.cpp -> src/runner/CommandLine.h
src/audio/Audio_Main.cpp -> src/runner/Option_Main.h
