/* One edge, source -> header: base's DS_Queue.h depends on script's Value.h. */
src/base/DS_Queue.h -> src/script/Value.h
