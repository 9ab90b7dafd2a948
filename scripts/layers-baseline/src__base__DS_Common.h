/* One edge, source -> header: base's DS_Common.h depends on script's Value.h. */
src/base/DS_Common.h -> src/script/Value.h
