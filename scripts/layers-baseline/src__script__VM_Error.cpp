// One edge, source -> header: script's VM_Error.cpp depends on runner's VM_RunnerSeams.h.
src/script/VM_Error.cpp -> src/runner/VM_RunnerSeams.h
