// One edge, source -> header: DS_Map.cpp depends on builtins' Function_Data_Structures.h.
src/base/DS_Map.cpp -> src/builtins/Function_Data_Structures.h
