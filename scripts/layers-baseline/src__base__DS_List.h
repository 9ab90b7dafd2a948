/* One edge, source -> header: base's DS_List.h depends on script's Value.h. */
src/base/DS_List.h -> src/script/Value.h
