/* One edge, source -> header: base's DS_Stack.h depends on script's Value.h. */
src/base/DS_Stack.h -> src/script/Value.h
