// One edge, source -> header: script's ExtDLL.cpp depends on builtins' BuiltinServices.h.
src/script/ExtDLL.cpp -> src/builtins/BuiltinServices.h
