#!/usr/bin/env bash
# The step benchmark beside Lua 5.4: ns per instance-event for 10,000
# instances running "x += 1" in their step event (Frame_bench's
# BM_StepBuiltinXPlusOne/10000: 1,000 frames through the frame loop) against
# 10,000 Lua table methods doing the same for 1,000 frames, and the ratio.
# Each side is timed inside its own program (the benchmark's CPU time of its
# 1,000 frames; os.clock), keeps the best of the same number of runs
# (STEP_BENCH_REPS, default 3), runs pinned to the same core
# (STEP_BENCH_CORE, default 2); over STEP_BENCH_ROUNDS rounds (default 1)
# the side that runs first alternates, the load printed before each round.
# Usage: bench/step-vs-lua.sh [build dir]   (default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Frame_bench"
reps="${STEP_BENCH_REPS:-3}"
core="${STEP_BENCH_CORE:-2}"
if [ ! -x "$bin" ]; then echo "step-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "step-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi

# Best ns per instance-event of `reps` runs (the counter is CPU time over the
# frames' instance-events).
ours() {
  taskset -c "$core" "$bin" --benchmark_filter='^BM_StepBuiltinXPlusOne/10000/' \
      --benchmark_repetitions="$reps" 2>/dev/null | awk '
    /^BM_/ && $1 !~ /_(mean|median|stddev|cv)$/ {
      if (match($0, /ns_per_instance_event=[0-9.e+-]+[a-z]*/)) {
        s = substr($0, RSTART + 22, RLENGTH - 22); v = s + 0; u = s; sub(/^[0-9.e+-]+/, "", u)
        if (u == "us") v *= 1000; else if (u == "ms") v *= 1e6; else if (u == "u") v *= 1000; else if (u == "m") v *= 1e6
        if (b == "" || v < b) b = v } }
    END { printf "%.2f", b }'
}
lua() { taskset -c "$core" lua5.4 "$here/lua/step_methods.lua" "$reps"; }

for round in $(seq 1 "${STEP_BENCH_ROUNDS:-1}"); do
  load="load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC"
  if [ $((round % 2)) -eq 1 ]; then a=$(ours); b=$(lua); else b=$(lua); a=$(ours); fi
  awk -v a="$a" -v b="$b" -v l="$load" -v r="$reps" -v c="$core" 'BEGIN { printf "step x += 1 (compiled, built-in x): %.2f ns/instance-event, lua5.4 method: %.2f ns/call, ratio %.2f   (best of %d a side, core %d; %s)\n", a, b, (b > 0 ? a / b : 0), r, c, l }'
done
