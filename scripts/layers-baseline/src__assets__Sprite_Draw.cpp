// One edge, source -> header: Sprite_Draw.cpp depends on runner's Instance_Class.h.
src/assets/Sprite_Draw.cpp -> src/runner/Instance_Class.h
