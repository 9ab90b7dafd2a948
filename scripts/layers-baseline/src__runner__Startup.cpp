src/runner/Startup.cpp -> src/builtins/BuiltinServices.h
