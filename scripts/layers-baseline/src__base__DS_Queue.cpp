// One edge, source -> header: DS_Queue.cpp depends on builtins' Function_Data_Structures.h.
src/base/DS_Queue.cpp -> src/builtins/Function_Data_Structures.h
