// One edge, source -> header: Sound_Legacy.cpp depends on builtins' ResourceServices.h.
src/audio/Sound_Legacy.cpp -> src/builtins/ResourceServices.h
