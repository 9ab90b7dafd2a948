/* One edge, source -> header: script's Code_Variable.h depends on runner's Instance_Fwd.h. */
src/script/Code_Variable.h -> src/runner/Instance_Fwd.h
