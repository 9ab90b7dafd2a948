#!/usr/bin/env bash
# An empty 1024x768 frame on the software renderer (Mesa llvmpipe under Xvfb)
# through fwrunner beside the same empty frame in LÖVE 11 (bench/love): each
# side times FRAMES frames after 30 of warm-up inside its own program, the
# sides interleaved (the first side alternates from round to round), each
# pinned to a core of its own, ROUNDS rounds (default 3), the load before
# each round beside it.
# Usage: bench/frame-vs-love.sh [build dir] [frames]   (default build/release, 300)
source "$(dirname "$0")/screen-common.sh"
frames="${2:-300}"
"$build/bench/ScreenGame_bench" frame "$frames" "$tmp/frame.win"
per_frame() { awk '/^frames/ { printf "%.2f", $4 / 1000 / $2 }'; }
run_ours() {
  rm -f "$tmp/out.txt"
  taskset -c "$ours_core" "$build/fwrunner" -game "$tmp/frame.win" -output "$tmp/out.txt" \
    -debugoutput "$tmp/debug.txt" >/dev/null 2>&1
  ours=$(per_frame <"$tmp/out.txt")
}
run_love() { love=$(taskset -c "$love_core" love "$here/love" frame "$frames" 2>/dev/null | per_frame); }
printf "%6s %8s %12s %12s %8s\n" round load "ours ms" "LÖVE ms" ratio
for r in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $((r % 2)) -eq 1 ]; then run_ours; run_love; else run_love; run_ours; fi
  awk -v r="$r" -v l="$load" -v a="$ours" -v b="$love" \
    'BEGIN { printf "%6d %8s %12.2f %12.2f %8.2f\n", r, l, a, b, a / b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
