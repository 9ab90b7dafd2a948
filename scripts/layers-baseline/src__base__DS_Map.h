/* One edge, source -> header: base's DS_Map.h depends on script's Value.h. */
src/base/DS_Map.h -> src/script/Value.h
