// One edge, source -> header: Graphics_Display.cpp depends on runner's CommandLine.h.
src/graphics/Graphics_Display.cpp -> src/runner/CommandLine.h
