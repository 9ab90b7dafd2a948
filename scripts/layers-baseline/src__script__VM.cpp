src/script/VM.cpp -> src/net/Profiler.h
src/script/VM.cpp -> src/runner/VM_RunnerSeams.h
