src/script/ExtDLL.cpp -> src/builtins/BuiltinServices.h
src/script/ExtDLL.cpp -> src/runner/Main.h
