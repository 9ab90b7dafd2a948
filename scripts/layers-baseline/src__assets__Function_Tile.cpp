// Three edges from Function_Tile.cpp: builtins' Function_Math.h, then runner's Room_Class.h and
// Run_Room.h.
src/assets/Function_Tile.cpp -> src/builtins/Function_Math.h
src/assets/Function_Tile.cpp -> src/runner/Room_Class.h
src/assets/Function_Tile.cpp -> src/runner/Run_Room.h
