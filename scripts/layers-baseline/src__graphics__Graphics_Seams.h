/* One edge, source -> header: graphics' Graphics_Seams.h depends on runner's CommandLine.h. */
src/graphics/Graphics_Seams.h -> src/runner/CommandLine.h
