// One edge, source -> header: script's Library_Init.cpp depends on runner's VM_RunnerSeams.h.
src/script/Library_Init.cpp -> src/runner/VM_RunnerSeams.h
