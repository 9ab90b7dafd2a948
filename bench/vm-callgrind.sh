#!/usr/bin/env bash
# Instruction counts (callgrind) of one run of each interpreter case, from
# VM_ExecCode in, beside Lua 5.4's for the same algorithm (the whole lua5.4
# process less an empty script). Counts do not move with the machine's load.
# Usage: bench/vm-callgrind.sh [build dir or Interpreter_bench binary] [cases...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/../build/release}"
shift || true
bin="$target"
[ -d "$target" ] && bin="$target/bench/Interpreter_bench"
if [ ! -x "$bin" ]; then echo "vm-callgrind: $bin not found" >&2; exit 1; fi
cases="${*:-fib loop concat array builtin call0 call1 call2 fibvar fib_asm loop_asm concat_asm array_asm builtin_asm}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Total instructions of a callgrind run (the "summary:" line).
count() { awk '/^summary:/ { print $2 }' "$1"; }

lua_empty=""
if command -v lua5.4 >/dev/null; then
  echo 'return function() end' > "$tmp/empty.lua"
  printf 'local f = dofile(arg[1]) f()\n' > "$tmp/once.lua"
  valgrind --tool=callgrind --callgrind-out-file="$tmp/lua0" lua5.4 "$tmp/once.lua" "$tmp/empty.lua" >/dev/null 2>&1
  lua_empty=$(count "$tmp/lua0")
fi
printf "%-12s %16s %16s %8s\n" case "ours (Ir)" "lua5.4 (Ir)" ratio
for name in $cases; do
  valgrind --tool=callgrind --toggle-collect='VM_ExecCode*' --callgrind-out-file="$tmp/ours" \
    "$bin" --benchmark_filter="^BM_${name}\$" --benchmark_min_time=0.000001 >/dev/null 2>&1
  ours=$(count "$tmp/ours")
  base=${name%_asm}
  lua=0
  if [ -n "$lua_empty" ] && [ -f "$here/lua/$base.lua" ]; then
    valgrind --tool=callgrind --callgrind-out-file="$tmp/lua" lua5.4 "$tmp/once.lua" "$here/lua/$base.lua" >/dev/null 2>&1
    lua=$(( $(count "$tmp/lua") - lua_empty ))
  fi
  awk -v n="$name" -v a="$ours" -v b="$lua" 'BEGIN { printf "%-12s %16.0f %16.0f %8.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
done
