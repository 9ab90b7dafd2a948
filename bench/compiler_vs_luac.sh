#!/usr/bin/env bash
# Compile time of a generated 50,000-line script against Lua 5.4's compile
# (parse and byte code, what luac5.4 -p does) of a Lua program of the same
# shape. Three rows a side, each measured the same way on both sides, with
# nothing measured in another process subtracted:
#   in-process, cold:  the first compile of a fresh process, timed inside it
#                      (CPU time: compiler_bench --compile-once; os.clock
#                      around load in bench/lua/compile.lua), the file read
#                      before the clock starts;
#   in-process, warm:  the best of the compiles after the first in the same
#                      process;
#   whole process:     wall time of a process that reads the file and
#                      compiles it once (compiler_bench --compile-once against
#                      luac5.4 -p), start-up included on both sides.
# Each side runs RUNS processes (COMPILE_BENCH_RUNS, default 5) of REPS
# compiles (COMPILE_BENCH_REPS, default 3) and keeps the best; the sides
# alternate process by process (the side that starts swaps), both pinned to
# the same core (COMPILE_BENCH_CORE, default 2); the load is printed before
# each row. Then the peak memory of each.
# Usage: bench/compiler_vs_luac.sh [build dir]   (default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/compiler_bench"
lines=50000
runs="${COMPILE_BENCH_RUNS:-5}"
reps="${COMPILE_BENCH_REPS:-3}"
core="${COMPILE_BENCH_CORE:-2}"
if [ ! -x "$bin" ]; then echo "compiler_vs_luac: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
for t in lua5.4 luac5.4; do
  if ! command -v "$t" >/dev/null; then echo "compiler_vs_luac: $t not installed (scripts/install-deps)" >&2; exit 1; fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
pin() { taskset -c "$core" "$@"; }
load() { echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC"; }
min() { if [ -z "$2" ] || [ "$1" -lt "$2" ]; then echo "$1"; else echo "$2"; fi; }

"$bin" --write-sources "$dir" "$lines"

# In-process rows.
echo "lines $lines; $runs processes a side of $reps compiles, best kept; core $core"
echo "in-process rows ($(load))"
ours_cold=""; ours_warm=""; lua_cold=""; lua_warm=""; kb=""; faults=""
for r in $(seq "$runs"); do
  if [ $((r % 2)) -eq 1 ]; then
    read -r oc okb of ow < <(pin "$bin" --compile-once "$dir/script.txt" "$reps")
    read -r lc lw < <(pin lua5.4 "$here/lua/compile.lua" "$dir/script.lua" "$reps")
  else
    read -r lc lw < <(pin lua5.4 "$here/lua/compile.lua" "$dir/script.lua" "$reps")
    read -r oc okb of ow < <(pin "$bin" --compile-once "$dir/script.txt" "$reps")
  fi
  if [ -z "$ours_cold" ] || [ "$oc" -lt "$ours_cold" ]; then kb=$okb; faults=$of; fi
  ours_cold=$(min "$oc" "$ours_cold"); ours_warm=$(min "$ow" "$ours_warm")
  lua_cold=$(min "$lc" "$lua_cold"); lua_warm=$(min "$lw" "$lua_warm")
done

# Whole-process rows: wall time of each process, start to exit.
echo "whole-process rows ($(load))"
wall() { local t0 t1; t0=$(date +%s%N); pin "$@" >/dev/null; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
ours_proc=""; luac_proc=""
for r in $(seq "$runs"); do
  if [ $((r % 2)) -eq 1 ]; then
    o=$(wall "$bin" --compile-once "$dir/script.txt"); l=$(wall luac5.4 -p "$dir/script.lua")
  else
    l=$(wall luac5.4 -p "$dir/script.lua"); o=$(wall "$bin" --compile-once "$dir/script.txt")
  fi
  ours_proc=$(min "$o" "$ours_proc"); luac_proc=$(min "$l" "$luac_proc")
done

# luac's whole process: peak memory and page faults (GNU time).
read -r luac_kb luac_faults < <(/usr/bin/time -f "%M %R" luac5.4 -p "$dir/script.lua" 2>&1 >/dev/null | tail -1)

printf "%-34s %12s %12s %8s\n" "" "ours us" "lua5.4 us" ratio
row() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-34s %12d %12d %8.2f\n", n, a, b, (b > 0 ? a / b : 0) }'; }
row "in-process, cold (first compile)" "$ours_cold" "$lua_cold"
row "in-process, warm (best after it)" "$ours_warm" "$lua_warm"
row "whole process (luac5.4 -p), wall" "$ours_proc" "$luac_proc"
echo "ours, peak memory growth:       ${kb} KB, ${faults} page faults (the first compile alone)"
echo "luac5.4 -p, peak memory:        ${luac_kb} KB, ${luac_faults} page faults (whole process)"
