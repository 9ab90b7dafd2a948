src/net/zzSocket.cpp -> src/builtins/BuiltinServices.h
src/net/zzSocket.cpp -> src/runner/CommandLine.h
