// One edge, source -> header: Function_3D.cpp depends on builtins' BuiltinServices.h.
src/graphics/Function_3D.cpp -> src/builtins/BuiltinServices.h
