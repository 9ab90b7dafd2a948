// Three edges from Function_Skeleton.cpp: Function_Math.h, then runner's Instance_Class.h and
// Instance_Skeleton.h.
src/assets/Function_Skeleton.cpp -> src/builtins/Function_Math.h
src/assets/Function_Skeleton.cpp -> src/runner/Instance_Class.h
src/assets/Function_Skeleton.cpp -> src/runner/Instance_Skeleton.h
