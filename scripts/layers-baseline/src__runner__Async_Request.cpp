// One edge, source -> header: runner's Async_Request.cpp depends on builtins' BuiltinServices.h.
src/runner/Async_Request.cpp -> src/builtins/BuiltinServices.h
