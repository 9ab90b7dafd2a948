#!/usr/bin/env bash
# Resident memory of the same sprite game on both sides: N (default 10,000)
# copies of a 32x32 image drawn each frame in a 1024x768 window on the
# software renderer, FRAMES (default 20) frames after 30 of warm-up; the peak
# resident set of each process (GNU time's %M), the sides interleaved, ROUNDS
# rounds (default 3), the side that starts a round alternating, the load
# printed before each round. LÖVE draws the copies from a Lua table, the runner as
# instances of an object with that sprite.
# Usage: bench/sprites-vs-love.sh [build dir] [N] [frames]
source "$(dirname "$0")/screen-common.sh"
n="${2:-10000}"
frames="${3:-20}"
"$build/bench/ScreenGame_bench" sprites "$n" "$frames" "$tmp/sprites.win"
run_ours() {
  /usr/bin/time -o "$tmp/ours.rss" -f "%M" taskset -c "$ours_core" "$build/fwrunner" -game "$tmp/sprites.win" \
    -output "$tmp/out.txt" -debugoutput "$tmp/debug.txt" >/dev/null 2>&1
  ours=$(tail -1 "$tmp/ours.rss")
}
run_love() {
  /usr/bin/time -o "$tmp/love.rss" -f "%M" taskset -c "$love_core" love "$here/love" sprites "$n" "$frames" \
    >/dev/null 2>&1
  love=$(tail -1 "$tmp/love.rss")
}
printf "%6s %8s %12s %12s %8s\n" round load "ours KB" "LÖVE KB" ratio
for r in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $((r % 2)) -eq 1 ]; then run_ours; run_love; else run_love; run_ours; fi
  awk -v r="$r" -v l="$load" -v a="$ours" -v b="$love" \
    'BEGIN { printf "%6d %8s %12d %12d %8.2f\n", r, l, a, b, a / b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
