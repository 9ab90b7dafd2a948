/* One edge, source -> header: base's DS_TextForm.h depends on script's Value.h. */
src/base/DS_TextForm.h -> src/script/Value.h
