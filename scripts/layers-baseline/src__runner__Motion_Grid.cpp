// One edge, source -> header: runner's Motion_Grid.cpp depends on builtins' BuiltinServices.h.
src/runner/Motion_Grid.cpp -> src/builtins/BuiltinServices.h
