// Seven edges from Graphics_Room.cpp, each into a runner header: Event_Class, IO_Input,
// Instance_Class, Object_Class, Room_Class, Run_Frame and Run_Room.
src/graphics/Graphics_Room.cpp -> src/runner/Event_Class.h
src/graphics/Graphics_Room.cpp -> src/runner/IO_Input.h
src/graphics/Graphics_Room.cpp -> src/runner/Instance_Class.h
src/graphics/Graphics_Room.cpp -> src/runner/Object_Class.h
src/graphics/Graphics_Room.cpp -> src/runner/Room_Class.h
src/graphics/Graphics_Room.cpp -> src/runner/Run_Frame.h
src/graphics/Graphics_Room.cpp -> src/runner/Run_Room.h
