src/runner/Variable_BuiltIn.cpp -> src/builtins/BuiltinServices.h
