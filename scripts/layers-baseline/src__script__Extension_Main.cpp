// One edge, source -> header: script's Extension_Main.cpp depends on runner's VM_RunnerSeams.h.
src/script/Extension_Main.cpp -> src/runner/VM_RunnerSeams.h
