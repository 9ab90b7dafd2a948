src/audio/Function_Sound.cpp -> src/builtins/Function_CheckArgs.h
src/audio/Function_Sound.cpp -> src/runner/CommandLine.h
src/audio/Function_Sound.cpp -> src/runner/Option_Main.h
