// Two edges from SoundHardware.cpp, both into runner: Room_Class.h and Run_Room.h.
src/audio/SoundHardware.cpp -> src/runner/Room_Class.h
src/audio/SoundHardware.cpp -> src/runner/Run_Room.h
