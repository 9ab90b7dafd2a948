#!/usr/bin/env bash
# Start to a mapped window: the carried game (build/release/game/fwgame)
# beside a LÖVE 11 program that draws the same 9 x 9 grid (bench/love grid).
# A start cannot be timed inside the program that is starting, so
# bench/mapwait.py starts each and takes the seconds from its start to the
# X server's MapNotify of its window (the same watcher for both sides), the
# sides interleaved (the side that starts a round alternating), ROUNDS rounds
# (default 3), the load printed before each round.
# The runner keeps the shaders it translated in the user's cache folder, so
# its first start after a build translates them and later starts read them:
# "ours s" is such a later start (one start before the rounds fills the
# cache), "ours cold s" a start with an empty cache folder of its own (the GL
# driver's own shader cache stays where it is, as LÖVE's side has it).
# Usage: bench/start-vs-love.sh [build dir]
source "$(dirname "$0")/screen-common.sh"
mesa_cache="${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/mesa_shader_cache}"
run_ours() { ours=$(taskset -c "$ours_core" python3 "$here/mapwait.py" "$build/game/fwgame" | awk '{ print $2 }'); }
run_cold() {
  mkdir -p "$tmp/cold-$1"
  cold=$(XDG_CACHE_HOME="$tmp/cold-$1" MESA_SHADER_CACHE_DIR="$mesa_cache" \
    taskset -c "$ours_core" python3 "$here/mapwait.py" "$build/game/fwgame" | awk '{ print $2 }')
}
run_love() { love=$(taskset -c "$love_core" python3 "$here/mapwait.py" love "$here/love" grid | awk '{ print $2 }'); }
run_ours
printf "%6s %8s %12s %12s %12s %8s\n" round load "ours s" "ours cold s" "LÖVE s" ratio
for r in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $((r % 2)) -eq 1 ]; then run_ours; run_love; run_cold "$r"; else run_love; run_cold "$r"; run_ours; fi
  awk -v r="$r" -v l="$load" -v a="$ours" -v c="$cold" -v b="$love" \
    'BEGIN { printf "%6d %8s %12.3f %12.3f %12.3f %8.2f\n", r, l, a, c, b, a / b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
