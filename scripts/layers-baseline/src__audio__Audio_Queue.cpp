src/audio/Audio_Queue.cpp -> src/builtins/BufferTable.h
src/audio/Audio_Queue.cpp -> src/runner/Async_Request.h
