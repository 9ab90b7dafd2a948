// One edge, source -> header: script's VM.cpp depends on runner's VM_RunnerSeams.h.
src/script/VM.cpp -> src/runner/VM_RunnerSeams.h
