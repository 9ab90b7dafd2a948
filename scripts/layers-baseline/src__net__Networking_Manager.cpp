// One edge, source -> header: Networking_Manager.cpp depends on builtins' BuiltinServices.h.
src/net/Networking_Manager.cpp -> src/builtins/BuiltinServices.h
