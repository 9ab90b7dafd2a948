// Five edges from Skeleton_Class.cpp, each into a runner header: Event_Class, Instance_Class,
// Instance_Motion, Room_Class, Run_Room.
src/assets/Skeleton_Class.cpp -> src/runner/Event_Class.h
src/assets/Skeleton_Class.cpp -> src/runner/Instance_Class.h
src/assets/Skeleton_Class.cpp -> src/runner/Instance_Motion.h
src/assets/Skeleton_Class.cpp -> src/runner/Room_Class.h
src/assets/Skeleton_Class.cpp -> src/runner/Run_Room.h
