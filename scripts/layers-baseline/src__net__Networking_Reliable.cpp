// One edge, source -> header: Networking_Reliable.cpp depends on builtins' BuiltinServices.h.
src/net/Networking_Reliable.cpp -> src/builtins/BuiltinServices.h
