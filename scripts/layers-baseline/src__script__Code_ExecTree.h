/* One edge, source -> header: script's Code_ExecTree.h depends on runner's Instance_Fwd.h. */
src/script/Code_ExecTree.h -> src/runner/Instance_Fwd.h
