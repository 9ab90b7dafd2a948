/* One edge, source -> header: script's Script_Main.h depends on runner's Instance_Fwd.h. */
src/script/Script_Main.h -> src/runner/Instance_Fwd.h
