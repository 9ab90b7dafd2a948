#!/usr/bin/env bash
# Runs the interpreter benchmark and the same algorithms in Lua 5.4 side by
# side and prints the time of each and the ratio (interpreter / Lua). The
# two sides alternate case by case, so that a change in the machine's load
# meets both alike.
# Usage: bench/vm-vs-lua.sh [build dir]   (default build/release)
# VM_BENCH_REPS=n runs the interpreter n times and keeps the best;
# VM_BENCH_ROUNDS=n goes through every case n times; VM_BENCH_CASES="a b"
# runs only those cases.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Interpreter_bench"
if [ ! -x "$bin" ]; then echo "vm-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "vm-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi

# Best-of-repetitions time in ms of one interpreter row.
best() {
  "$bin" --benchmark_filter="^BM_$1\$" --benchmark_repetitions="${VM_BENCH_REPS:-1}" \
      --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"BM_/ && $1 !~ /_(mean|median|stddev|cv)"$/ { t = $4 + 0; if (b == "" || t < b) b = t }
    END { printf "%.3f", b }'
}

# Each case compiled from source text, then the hand-assembled second row
# (name_asm) where there is one, both against the same Lua time.
for round in $(seq 1 "${VM_BENCH_ROUNDS:-1}"); do
  [ "${VM_BENCH_ROUNDS:-1}" -gt 1 ] && echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  printf "%-12s %12s %12s %8s\n" case "bytecode ms" "lua5.4 ms" ratio
  for name in ${VM_BENCH_CASES:-fib loop concat array builtin call0 call1 call2 fibvar}; do
    compiled=$(best "$name")
    lua=$(lua5.4 "$here/lua/run.lua" "$name" "$here/lua")
    rows="$name:$compiled"
    case "$name" in
      fib|loop|concat|array|builtin) rows="$rows ${name}_asm:$(best "${name}_asm")" ;;
    esac
    for row in $rows; do
      awk -v n="${row%%:*}" -v a="${row#*:}" -v b="$lua" \
        'BEGIN { printf "%-12s %12.2f %12.2f %8.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
    done
  done
done
