// One edge, source -> header: script's Code_Constant.cpp depends on builtins' BuiltinServices.h.
src/script/Code_Constant.cpp -> src/builtins/BuiltinServices.h
