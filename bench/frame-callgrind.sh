#!/usr/bin/env bash
# Instruction counts (callgrind) of the frame over 10,000 instances beside Lua
# 5.4 doing the same work, per instance-event; the counts do not move with
# the machine's load. Two cases of Frame_bench:
#   step    BM_StepBuiltinXPlusOne: the step event "x += 1" (bench/lua/step_methods.lua)
#   bounce  BM_StepBounce: the bouncing game's step (bench/lua/bounce.lua)
# Ours: the whole of Run_Frame (every pass, motion, drawing without a device)
# divided by the instance-events, and the step passes alone. Lua: the whole
# process run for 40 frames less the same run for 20 frames, divided by the
# method calls of those 10 frames.
# Usage: bench/frame-callgrind.sh [build dir]   (default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Frame_bench"
if [ ! -x "$bin" ]; then echo "frame-callgrind: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "frame-callgrind: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=20
instances=10000

# Inclusive instructions of one function in a callgrind output.
inclusive() {
  callgrind_annotate --inclusive=yes "$1" 2>/dev/null | awk -v f="$2" 'index($0, f) { gsub(",", "", $1); print $1; exit }'
}
# Ours: "whole-frame step-passes" per instance-event.
ours() {
  FW_BENCH_FRAMES=$frames valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$bin" \
    --benchmark_filter="^$1" >/dev/null 2>&1
  local whole step
  whole=$(inclusive "$tmp/out" ":Run_Frame()")
  step=$(inclusive "$tmp/out" ":Event_DispatchStep(int)")
  awk -v w="$whole" -v s="$step" -v n=$((frames * instances)) 'BEGIN { printf "%.0f %.0f", w / n, s / n }'
}
# Lua: the whole process's instructions.
lua_total() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/lua" lua5.4 "$@" >/dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$tmp/lua"
}

# step_methods.lua runs its frames three times (best of three).
sed "s/^local n, frames = .*/local n, frames = $instances, $frames/" "$here/lua/step_methods.lua" > "$tmp/step10.lua"
sed "s/^local n, frames = .*/local n, frames = $instances, $((2 * frames))/" "$here/lua/step_methods.lua" > "$tmp/step20.lua"
lua_step=$(awk -v a="$(lua_total "$tmp/step10.lua")" -v b="$(lua_total "$tmp/step20.lua")" \
  -v n=$((3 * frames * instances)) 'BEGIN { printf "%.0f", (b - a) / n }')
# bounce.lua runs 10 frames of warm-up and then the frames asked for.
lua_bounce=$(awk -v a="$(lua_total "$here/lua/bounce.lua" $instances $frames)" \
  -v b="$(lua_total "$here/lua/bounce.lua" $instances $((2 * frames)))" \
  -v n=$((frames * instances)) 'BEGIN { printf "%.0f", (b - a) / n }')

printf "%-8s %12s %12s %10s %8s\n" case "frame Ir" "step Ir" "lua5.4 Ir" ratio
for row in "step BM_StepBuiltinXPlusOne/10000/ $lua_step" "bounce BM_StepBounce/ $lua_bounce"; do
  set -- $row
  counts=$(ours "$2")
  whole=${counts% *}
  step=${counts#* }
  awk -v c="$1" -v w="$whole" -v s="$step" -v l="$3" \
    'BEGIN { printf "%-8s %12d %12d %10d %8.2f\n", c, w, s, l, (l > 0 ? w / l : 0) }'
done
