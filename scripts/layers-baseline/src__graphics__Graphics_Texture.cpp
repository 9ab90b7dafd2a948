// One edge, source -> header: Graphics_Texture.cpp depends on runner's Runner_Load.h.
src/graphics/Graphics_Texture.cpp -> src/runner/Runner_Load.h
