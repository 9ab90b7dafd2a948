#!/usr/bin/env bash
# Start to a mapped window: the carried game (build/release/game/fwgame)
# beside a LÖVE 11 program that draws the same 9 x 9 grid (bench/love grid).
# A start cannot be timed inside the program that is starting, so
# bench/mapwait.py starts each and takes the seconds from its start to the
# X server's MapNotify of its window (the same watcher for both sides), the
# sides interleaved (the side that starts a round alternating), ROUNDS rounds
# (default 3), the load printed before each round.
# Usage: bench/start-vs-love.sh [build dir]
source "$(dirname "$0")/screen-common.sh"
run_ours() { ours=$(taskset -c "$ours_core" python3 "$here/mapwait.py" "$build/game/fwgame" | awk '{ print $2 }'); }
run_love() { love=$(taskset -c "$love_core" python3 "$here/mapwait.py" love "$here/love" grid | awk '{ print $2 }'); }
printf "%6s %8s %12s %12s %8s\n" round load "ours s" "LÖVE s" ratio
for r in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $((r % 2)) -eq 1 ]; then run_ours; run_love; else run_love; run_ours; fi
  awk -v r="$r" -v l="$load" -v a="$ours" -v b="$love" \
    'BEGIN { printf "%6d %8s %12.3f %12.3f %8.2f\n", r, l, a, b, a / b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
