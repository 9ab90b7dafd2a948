// One edge, source -> header: Audio_Queue.cpp depends on runner's Async_Request.h.
src/audio/Audio_Queue.cpp -> src/runner/Async_Request.h
