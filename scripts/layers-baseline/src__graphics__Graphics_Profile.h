/* One edge, source -> header: graphics' Graphics_Profile.h depends on net's Profiler.h. */
src/graphics/Graphics_Profile.h -> src/net/Profiler.h
