// One edge, source -> header: runner's Game_Save.cpp depends on builtins' BuiltinServices.h.
src/runner/Game_Save.cpp -> src/builtins/BuiltinServices.h
