#!/usr/bin/env bash
# The bouncing game through the real runner (headless) beside the same
# simulation in Lua 5.4, for N = 1,000, 5,000 and 10,000 instances.
# Usage: bench/bounce-vs-lua.sh [build dir] [frames]   (default build/release, 200)
# Prints per N: the runner's frames per second, its time per instance per
# frame (whole frame, and with the empty room's frame time subtracted), Lua's
# time per ball step, and the ratio of the engine time to Lua's.
# BOUNCE_REPS=n keeps the best of n runs of each side.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
frames="${2:-200}"
reps="${BOUNCE_REPS:-3}"
writer="$build/bench/BounceGame_bench"
runner="$build/fwrunner"
for f in "$writer" "$runner"; do
  if [ ! -x "$f" ]; then echo "bounce-vs-lua: $f not found" >&2; exit 1; fi
done
if ! command -v lua5.4 >/dev/null; then echo "bounce-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

# Best milliseconds of `reps` runs of the game with N balls.
runner_ms() {
  "$writer" "$1" "$frames" "$tmp/game.win"
  local best=""
  for _ in $(seq "$reps"); do
    rm -f "$tmp/out.txt"
    "$runner" -headless -game "$tmp/game.win" -output "$tmp/out.txt" -debugoutput "$tmp/debug.txt" >/dev/null 2>&1
    local ms
    ms=$(sed -n 's/^frames .* ms \([0-9.]*\)$/\1/p' "$tmp/out.txt")
    if [ -z "$ms" ]; then echo "bounce-vs-lua: the game printed no time (see $tmp/debug.txt)" >&2; exit 1; fi
    if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  echo "$best"
}
lua_ms() {
  local best=""
  for _ in $(seq "$reps"); do
    local ms
    ms=$(lua5.4 "$here/lua/bounce.lua" "$1" "$frames")
    if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  echo "$best"
}

empty=$(runner_ms 0)
printf "frames %s, empty room %.3f ms per frame\n" "$frames" "$(awk -v e="$empty" -v f="$frames" 'BEGIN { print e / f }')"
printf "%8s %10s %14s %14s %14s %8s\n" N "fps" "ns/inst-frame" "engine ns" "lua5.4 ns" ratio
for n in 1000 5000 10000; do
  ours=$(runner_ms "$n")
  lua=$(lua_ms "$n")
  awk -v n="$n" -v f="$frames" -v a="$ours" -v e="$empty" -v l="$lua" 'BEGIN {
    fps = a > 0 ? f / (a / 1000) : 0
    whole = a * 1e6 / (n * f); engine = (a - e) * 1e6 / (n * f); lns = l * 1e6 / (n * f)
    printf "%8d %10.0f %14.1f %14.1f %14.1f %8.2f\n", n, fps, whole, engine, lns, (lns > 0 ? engine / lns : 0) }'
done
