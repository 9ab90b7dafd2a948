#!/usr/bin/env bash
# What one placed, drawn instance costs in resident memory, beside LÖVE 11:
# the bouncing-sprite game (ScreenGame_bench bounce: N balls placed in the
# room by the data file, each with a 32x32 sprite, moved by its step event
# and drawn each frame; bench/love bounce keeps N balls in a Lua table and
# does the same) run for 30 + FRAMES frames (default 0) at each count of
# COUNTS (default "1000 20000") in a 1024x768 window on the software
# renderer; the peak resident set of each process (GNU time's %M), the sides
# interleaved and the side that starts alternating, ROUNDS rounds (default
# 3). Then, for each side, the median's growth from the first count to the
# last over the instances added: the bytes one more ball costs.
# Usage: bench/placed-vs-love.sh [build dir] [frames]
source "$(dirname "$0")/screen-common.sh"
frames="${2:-0}"
counts="${COUNTS:-1000 20000}"
for n in $counts; do "$build/bench/ScreenGame_bench" bounce "$n" "$frames" "$tmp/bounce$n.win"; done
run_ours() {
  /usr/bin/time -o "$tmp/ours.rss" -f "%M" taskset -c "$ours_core" "$build/fwrunner" -game "$tmp/bounce$1.win" \
    -output "$tmp/out.txt" -debugoutput "$tmp/debug.txt" >/dev/null 2>&1
  ours=$(tail -1 "$tmp/ours.rss")
}
run_love() {
  /usr/bin/time -o "$tmp/love.rss" -f "%M" taskset -c "$love_core" love "$here/love" bounce "$1" "$frames" \
    >/dev/null 2>&1
  love=$(tail -1 "$tmp/love.rss")
}
printf "%8s %6s %8s %12s %12s %8s\n" balls round load "ours KB" "LÖVE KB" ratio
for n in $counts; do
  for r in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ $((r % 2)) -eq 1 ]; then run_ours "$n"; run_love "$n"; else run_love "$n"; run_ours "$n"; fi
    echo "$n $ours $love" >>"$tmp/rows"
    awk -v n="$n" -v r="$r" -v l="$load" -v a="$ours" -v b="$love" \
      'BEGIN { printf "%8d %6d %8s %12d %12d %8.2f\n", n, r, l, a, b, a / b }'
  done
done
# The median of each side at each count, and the bytes per ball between the
# first count and the last.
awk -v counts="$counts" '
  { ours[$1] = ours[$1] " " $2; love[$1] = love[$1] " " $3 }
  function median(list,    v, k, i, j, t) {
    k = split(list, v, " ")
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  END {
    k = split(counts, c, " ")
    for (i = 1; i <= k; i++)
      printf "median at %d balls: ours %d KB, LÖVE %d KB, ratio %.2f\n", c[i], median(ours[c[i]]),
        median(love[c[i]]), median(ours[c[i]]) / median(love[c[i]])
    if (k > 1) {
      d = c[k] - c[1]
      printf "bytes per placed, drawn ball, %d to %d balls: ours %.0f, LÖVE %.0f\n", c[1], c[k],
        (median(ours[c[k]]) - median(ours[c[1]])) * 1024 / d, (median(love[c[k]]) - median(love[c[1]])) * 1024 / d
    }
  }' "$tmp/rows"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
