// One edge, source -> header: runner's Main.cpp depends on builtins' BuiltinServices.h.
src/runner/Main.cpp -> src/builtins/BuiltinServices.h
