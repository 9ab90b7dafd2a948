// Six source -> header edges from Function_Graphics.cpp: builtins' Function_Math.h, then runner's
// Instance_Class, Path_Class, Path_Main, Room_Class and Run_Room.
src/assets/Function_Graphics.cpp -> src/builtins/Function_Math.h
src/assets/Function_Graphics.cpp -> src/runner/Instance_Class.h
src/assets/Function_Graphics.cpp -> src/runner/Path_Class.h
src/assets/Function_Graphics.cpp -> src/runner/Path_Main.h
src/assets/Function_Graphics.cpp -> src/runner/Room_Class.h
src/assets/Function_Graphics.cpp -> src/runner/Run_Room.h
