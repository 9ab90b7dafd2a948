src/net/Networking_Manager.cpp -> src/builtins/BuiltinServices.h
src/net/Networking_Manager.cpp -> src/runner/Event_Class.h
src/net/Networking_Manager.cpp -> src/runner/Instance_Class.h
src/net/Networking_Manager.cpp -> src/runner/Object_Class.h
src/net/Networking_Manager.cpp -> src/runner/Variable_BuiltIn.h
