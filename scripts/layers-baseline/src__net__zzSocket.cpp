// One edge, source -> header: net's zzSocket.cpp depends on runner's CommandLine.h.
src/net/zzSocket.cpp -> src/runner/CommandLine.h
