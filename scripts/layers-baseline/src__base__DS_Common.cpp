// One edge, source -> header: DS_Common.cpp depends on builtins' Function_Data_Structures.h.
src/base/DS_Common.cpp -> src/builtins/Function_Data_Structures.h
