// One edge, source -> header: graphics' ShaderM.cpp depends on runner's Event_Class.h.
src/graphics/ShaderM.cpp -> src/runner/Event_Class.h
