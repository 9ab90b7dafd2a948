// Two edges from Function_Text.cpp: builtins' Function_Math.h and runner's Instance_Class.h.
src/assets/Function_Text.cpp -> src/builtins/Function_Math.h
src/assets/Function_Text.cpp -> src/runner/Instance_Class.h
