// One edge, source -> header: Audio_Group.cpp depends on runner's Async_Request.h.
src/audio/Audio_Group.cpp -> src/runner/Async_Request.h
