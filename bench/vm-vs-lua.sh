#!/usr/bin/env bash
# Runs the interpreter benchmark and the same algorithms in Lua 5.4 side by
# side and prints the time of each and the ratio (interpreter / Lua).
# Usage: bench/vm-vs-lua.sh [build dir]   (default build/release)
# VM_BENCH_REPS=n runs the interpreter n times and keeps the best.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Interpreter_bench"
if [ ! -x "$bin" ]; then echo "vm-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "vm-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi

# Best-of-repetitions time in ms for each case of the interpreter.
"$bin" --benchmark_repetitions="${VM_BENCH_REPS:-1}" \
    --benchmark_format=csv 2>/dev/null | awk -F, '
  /^"BM_/ { gsub(/"/, "", $1); split($1, p, "/"); n = p[1]; sub(/^BM_/, "", n);
            t = $4 + 0; if (!(n in best) || t < best[n]) best[n] = t }
  END { for (n in best) printf "%s %.3f\n", n, best[n] }' > /tmp/vm-vs-lua.$$

# Each case compiled from source text, then the hand-assembled second row
# (name_asm), both against the same Lua time.
printf "%-12s %12s %12s %8s\n" case "bytecode ms" "lua5.4 ms" ratio
for name in fib loop concat array builtin; do
  lua=$(lua5.4 "$here/lua/run.lua" "$name" "$here/lua")
  for row in "$name" "${name}_asm"; do
    vm=$(awk -v n="$row" '$1 == n { print $2 }' /tmp/vm-vs-lua.$$)
    awk -v n="$row" -v a="$vm" -v b="$lua" 'BEGIN { printf "%-12s %12.2f %12.2f %8.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
  done
done
rm -f /tmp/vm-vs-lua.$$
