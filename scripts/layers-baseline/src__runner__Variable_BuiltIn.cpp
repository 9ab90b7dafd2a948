// Two edges from Variable_BuiltIn.cpp, both into builtins: BuiltinServices.h and Register.h.
src/runner/Variable_BuiltIn.cpp -> src/builtins/BuiltinServices.h
src/runner/Variable_BuiltIn.cpp -> src/builtins/Register.h
