/* One edge, source -> header: script's Code_Function.h depends on runner's Instance_Fwd.h. */
src/script/Code_Function.h -> src/runner/Instance_Fwd.h
