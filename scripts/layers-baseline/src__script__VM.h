/* One edge, source -> header: script's VM.h depends on runner's Instance_Fwd.h. */
src/script/VM.h -> src/runner/Instance_Fwd.h
