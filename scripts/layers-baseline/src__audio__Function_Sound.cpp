// One edge, source -> header: Function_Sound.cpp depends on builtins' Function_CheckArgs.h.
src/audio/Function_Sound.cpp -> src/builtins/Function_CheckArgs.h
