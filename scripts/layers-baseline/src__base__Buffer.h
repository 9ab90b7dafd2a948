/* One edge, source -> header: base's Buffer.h depends on script's Value.h. */
src/base/Buffer.h -> src/script/Value.h
