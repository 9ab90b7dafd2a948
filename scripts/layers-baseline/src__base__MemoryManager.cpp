// One edge, source -> header: MemoryManager.cpp depends on platform's MessageBox.h.
src/base/MemoryManager.cpp -> src/platform/MessageBox.h
