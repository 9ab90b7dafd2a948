// Two edges from Audio_Voice.cpp, both into runner: Room_Class.h and Run_Room.h.
src/audio/Audio_Voice.cpp -> src/runner/Room_Class.h
src/audio/Audio_Voice.cpp -> src/runner/Run_Room.h
