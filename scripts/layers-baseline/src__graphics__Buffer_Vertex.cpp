// One edge, source -> header: Buffer_Vertex.cpp depends on builtins' BufferTable.h.
src/graphics/Buffer_Vertex.cpp -> src/builtins/BufferTable.h
