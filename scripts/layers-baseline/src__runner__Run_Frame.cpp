// One edge, source -> header: runner's Run_Frame.cpp depends on builtins' BuiltinServices.h.
src/runner/Run_Frame.cpp -> src/builtins/BuiltinServices.h
