#!/usr/bin/env bash
# The big-text case - a 64 MiB text built by doubling, then 200 appends of a
# 100 KB piece - on the interpreter (Interpreter_bench's BM_bigtext, compiled
# from source text) and in Lua 5.4 (lua/bigtext.lua), each timed inside its
# own program (CPU time of one run: one benchmark iteration; os.clock around
# the function), each side the best of the same number of runs
# (TEXT_BENCH_REPS, default 3), both pinned to the same core, the side that
# runs first alternating round by round, the load noted before each round. Then the instructions of one run of each (callgrind:
# ours from VM_ExecCode in, Lua's whole process less an empty script).
# Usage: bench/text-vs-lua.sh [build dir] [rounds] [core]   (build/release 2 1)
# TEXT_BENCH_COUNT=0 leaves the instruction counts out.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
rounds="${2:-2}"
core="${3:-1}"
bin="$build/bench/Interpreter_bench"
if [ ! -x "$bin" ]; then echo "text-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "text-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi

reps="${TEXT_BENCH_REPS:-3}"

ours() {
  taskset -c "$core" "$bin" --benchmark_filter='^BM_bigtext$' --benchmark_repetitions="$reps" \
      --benchmark_min_time=0.000001 --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"BM_/ && $1 !~ /_(mean|median|stddev|cv)"$/ { t = $4 + 0; if (b == "" || t < b) b = t }
    END { printf "%.1f", b }'
}
lua() { taskset -c "$core" lua5.4 "$here/lua/run.lua" bigtext "$here/lua" "$reps"; }

printf "%-6s %-24s %12s %12s %8s\n" round load "bytecode ms" "lua5.4 ms" ratio
for round in $(seq 1 "$rounds"); do
  load="$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,) $(date -u +%H:%M:%S)"
  if [ $((round % 2)) -eq 1 ]; then a=$(ours); b=$(lua); else b=$(lua); a=$(ours); fi
  awk -v r="$round" -v l="$load" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-6s %-24s %12.1f %12.1f %8.3f\n", r, l, a, b, (b > 0 ? a / b : 0) }'
done
if [ "${TEXT_BENCH_COUNT:-1}" != 0 ]; then "$here/vm-callgrind.sh" "$bin" bigtext; fi
