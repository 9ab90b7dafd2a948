#!/usr/bin/env bash
# Runs the interpreter benchmark and the same algorithms in Lua 5.4 side by
# side and prints the time of each and the ratio (interpreter / Lua).
# Both sides are timed inside their own program (CPU time of one run of the
# case: one benchmark iteration; os.clock around the function), both keep
# the best of the same number of runs, both run pinned to the same core, and
# the side that runs first alternates from case to case, so that a change in
# the machine's load meets both alike. The load is printed before each case.
# Where bench/lua has the case with Lua's numeric for (NAMEfor.lua; the Lua
# rows use while, as the interpreter's programs do), its time and the ratio
# to it follow.
# Usage: bench/vm-vs-lua.sh [build dir]   (default build/release)
# VM_BENCH_REPS=n runs each side n times and keeps the best (default 5);
# VM_BENCH_ROUNDS=n goes through every case n times; VM_BENCH_CASES="a b"
# runs only those cases; VM_BENCH_CORE=c pins both sides to core c (default 2).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Interpreter_bench"
reps="${VM_BENCH_REPS:-5}"
core="${VM_BENCH_CORE:-2}"
if [ ! -x "$bin" ]; then echo "vm-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "vm-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi

# Best CPU ms of `reps` one-iteration runs of one interpreter row.
ours() {
  taskset -c "$core" "$bin" --benchmark_filter="^BM_$1\$" --benchmark_repetitions="$reps" \
      --benchmark_min_time=0.000001 --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"BM_/ && $1 !~ /_(mean|median|stddev|cv)"$/ { t = $4 + 0; if (b == "" || t < b) b = t }
    END { printf "%.3f", b }'
}
lua() { taskset -c "$core" lua5.4 "$here/lua/run.lua" "$1" "$here/lua" "$reps"; }

# Each case compiled from source text, then the hand-assembled second row
# (name_asm) where there is one, both against the same Lua time.
echo "best of $reps runs a side, core $core"
turn=0
for round in $(seq 1 "${VM_BENCH_ROUNDS:-1}"); do
  [ "${VM_BENCH_ROUNDS:-1}" -gt 1 ] && echo "round $round"
  printf "%-12s %12s %12s %8s %12s %8s   %s\n" case "bytecode ms" "lua5.4 ms" ratio "lua for ms" ratio \
    "load (1, 5, 15 min) and UTC time before the case"
  for name in ${VM_BENCH_CASES:-fib loop loopfor concat array builtin callbase call0 call1 call2 fibvar fibvar30}; do
    load="$(cut -d' ' -f1-3 /proc/loadavg) $(date -u +%H:%M:%S)"
    turn=$((turn + 1))
    luafor=0
    if [ $((turn % 2)) -eq 1 ]; then
      compiled=$(ours "$name"); luams=$(lua "$name")
      [ -f "$here/lua/${name}for.lua" ] && luafor=$(lua "${name}for")
    else
      [ -f "$here/lua/${name}for.lua" ] && luafor=$(lua "${name}for")
      luams=$(lua "$name"); compiled=$(ours "$name")
    fi
    rows="$name:$compiled"
    case "$name" in
      fib|loop|concat|array|builtin) rows="$rows ${name}_asm:$(ours "${name}_asm")" ;;
    esac
    for row in $rows; do
      awk -v n="${row%%:*}" -v a="${row#*:}" -v b="$luams" -v c="$luafor" -v l="$load" \
        'BEGIN { f = c > 0 ? sprintf("%12.2f %8.2f", c, a / c) : sprintf("%12s %8s", "", "")
                 printf "%-12s %12.2f %12.2f %8.2f %s   %s\n", n, a, b, (b > 0 ? a / b : 0), f, l }'
    done
  done
done
