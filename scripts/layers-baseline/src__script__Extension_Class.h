/* One edge, source -> header: script's Extension_Class.h depends on runner's Instance_Fwd.h. */
src/script/Extension_Class.h -> src/runner/Instance_Fwd.h
