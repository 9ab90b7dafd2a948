// Two edges from net's DebugLink.cpp, both into runner: Run_Frame.h and VM_RunnerSeams.h.
src/net/DebugLink.cpp -> src/runner/Run_Frame.h
src/net/DebugLink.cpp -> src/runner/VM_RunnerSeams.h
