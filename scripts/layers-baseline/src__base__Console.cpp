// One edge, source -> header: base's Console.cpp depends on net's DebugLink.h.
src/base/Console.cpp -> src/net/DebugLink.h
