/* One edge, source -> header: base's DS_Priority.h depends on script's Value.h. */
src/base/DS_Priority.h -> src/script/Value.h
