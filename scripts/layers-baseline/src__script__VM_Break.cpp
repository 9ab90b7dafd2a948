// One edge, source -> header: script's VM_Break.cpp depends on net's DebugLink.h.
src/script/VM_Break.cpp -> src/net/DebugLink.h
