// One edge, source -> header: runner's Runner_Load.cpp depends on builtins' BuiltinServices.h.
src/runner/Runner_Load.cpp -> src/builtins/BuiltinServices.h
