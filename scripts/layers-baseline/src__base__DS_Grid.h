/* One edge, source -> header: base's DS_Grid.h depends on script's Value.h. */
src/base/DS_Grid.h -> src/script/Value.h
