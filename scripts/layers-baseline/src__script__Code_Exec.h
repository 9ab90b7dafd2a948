/* One edge, source -> header: script's Code_Exec.h depends on runner's Instance_Fwd.h. */
src/script/Code_Exec.h -> src/runner/Instance_Fwd.h
