// Five edges from Graphics_Overlay.cpp, each into a runner header: IO_Input, Option_Main,
// Room_Class, Run_Room and Runner_Gen8.
src/graphics/Graphics_Overlay.cpp -> src/runner/IO_Input.h
src/graphics/Graphics_Overlay.cpp -> src/runner/Option_Main.h
src/graphics/Graphics_Overlay.cpp -> src/runner/Room_Class.h
src/graphics/Graphics_Overlay.cpp -> src/runner/Run_Room.h
src/graphics/Graphics_Overlay.cpp -> src/runner/Runner_Gen8.h
