#!/usr/bin/env bash
# The bouncing game through the real runner (headless) beside the same
# simulation in Lua 5.4, for N = 1,000, 5,000 and 10,000 instances.
# Usage: bench/bounce-vs-lua.sh [build dir] [frames]   (default build/release, 200)
# Each side times itself inside its own program: the game takes get_timer
# around FRAMES whole frames and sums its step phases (begin step to end
# step) over the same frames (bench/BounceGame_bench.cpp); Lua takes os.clock
# around FRAMES steps of every ball. Nothing measured in another process is
# subtracted. Prints per N: the runner's frames per second, its whole frame
# and its step phase per instance, Lua's time per ball step, and two ratios:
# the whole frame to Lua's step (everything the engine does in a frame) and
# the step phase to Lua's step.
# Both sides keep the best of BOUNCE_REPS runs (default 3), alternate run by
# run (the side that starts swaps), and run pinned to the same core
# (BOUNCE_CORE, default 2); the load is printed before each N. The game's
# clock is the wall clock, Lua's the process's CPU time: on a loaded machine
# that counts against the game.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
frames="${2:-200}"
reps="${BOUNCE_REPS:-3}"
core="${BOUNCE_CORE:-2}"
writer="$build/bench/BounceGame_bench"
runner="$build/fwrunner"
for f in "$writer" "$runner"; do
  if [ ! -x "$f" ]; then echo "bounce-vs-lua: $f not found" >&2; exit 1; fi
done
if ! command -v lua5.4 >/dev/null; then echo "bounce-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

# One run of the game: "whole_ms step_ms".
runner_once() {
  rm -f "$tmp/out.txt"
  taskset -c "$core" "$runner" -headless -game "$tmp/game.win" -output "$tmp/out.txt" \
      -debugoutput "$tmp/debug.txt" >/dev/null 2>&1 || true
  local line
  line=$(sed -n 's/^frames .* ms *\([0-9.]*\) step_ms *\([0-9.]*\)$/\1 \2/p' "$tmp/out.txt")
  if [ -z "$line" ]; then echo "bounce-vs-lua: the game printed no time (see $tmp/debug.txt)" >&2; exit 1; fi
  echo "$line"
}
lua_once() { taskset -c "$core" lua5.4 "$here/lua/bounce.lua" "$1" "$frames"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

echo "frames $frames, best of $reps runs a side, core $core"
printf "%8s %8s %14s %14s %14s %8s %8s   %s\n" N fps "whole ns/inst" "step ns/inst" "lua5.4 ns" "whole/L" "step/L" "load and UTC time before N"
for n in 1000 5000 10000; do
  load="$(cut -d' ' -f1-3 /proc/loadavg) $(date -u +%H:%M:%S)"
  "$writer" "$n" "$frames" "$tmp/game.win"
  whole=""; step=""; lua=""
  for r in $(seq "$reps"); do
    if [ $((r % 2)) -eq 1 ]; then res=$(runner_once); l=$(lua_once "$n")
    else l=$(lua_once "$n"); res=$(runner_once); fi
    w=${res% *}; s=${res#* }
    whole=$(min "$w" "$whole"); step=$(min "$s" "$step"); lua=$(min "$l" "$lua")
  done
  awk -v n="$n" -v f="$frames" -v a="$whole" -v s="$step" -v l="$lua" -v ld="$load" 'BEGIN {
    fps = a > 0 ? f / (a / 1000) : 0
    wns = a * 1e6 / (n * f); sns = s * 1e6 / (n * f); lns = l * 1e6 / (n * f)
    printf "%8d %8.0f %14.1f %14.1f %14.1f %8.2f %8.2f   %s\n", n, fps, wns, sns, lns,
      (lns > 0 ? wns / lns : 0), (lns > 0 ? sns / lns : 0), ld }'
done
