// Three edges from Function_Display.cpp: builtins' Function_Math.h, then runner's IO_Input.h and
// Run_Frame.h.
src/assets/Function_Display.cpp -> src/builtins/Function_Math.h
src/assets/Function_Display.cpp -> src/runner/IO_Input.h
src/assets/Function_Display.cpp -> src/runner/Run_Frame.h
