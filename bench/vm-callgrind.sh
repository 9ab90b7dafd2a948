#!/usr/bin/env bash
# Instruction counts (callgrind) of one run of each interpreter case, from
# VM_ExecCode in, beside Lua 5.4's for the same algorithm (the whole lua5.4
# process less an empty script). Counts do not move with the machine's load.
# Where bench/lua has the case written with Lua's numeric for (NAMEfor.lua;
# the Lua rows use while, as the interpreter's programs do), its count is
# the last column. After the table, a call's own instructions: each call row
# less the callbase row (the same loop with the call's work in line), on
# both sides, for Lua with while and with for.
# Usage: bench/vm-callgrind.sh [build dir or Interpreter_bench binary] [cases...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/../build/release}"
shift || true
bin="$target"
[ -d "$target" ] && bin="$target/bench/Interpreter_bench"
if [ ! -x "$bin" ]; then echo "vm-callgrind: $bin not found" >&2; exit 1; fi
cases="${*:-fib loop loopfor concat array builtin callbase call0 call1 call2 fibvar fib_asm loop_asm concat_asm array_asm builtin_asm}"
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
# Instructions of one Lua file, less the empty script.
luacount() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/lua" lua5.4 "$tmp/once.lua" "$1" >/dev/null 2>&1
  echo $(( $(count "$tmp/lua") - lua_empty ))
}
declare -A OURS LUA LUAFOR
printf "%-12s %16s %16s %8s %16s %8s\n" case "ours (Ir)" "lua5.4 (Ir)" ratio "lua5.4 for (Ir)" ratio
for name in $cases; do
  valgrind --tool=callgrind --toggle-collect='VM_ExecCode*' --callgrind-out-file="$tmp/ours" \
    "$bin" --benchmark_filter="^BM_${name}\$" --benchmark_min_time=0.000001 >/dev/null 2>&1
  ours=$(count "$tmp/ours")
  base=${name%_asm}
  lua=0
  luafor=0
  if [ -n "$lua_empty" ] && [ -f "$here/lua/$base.lua" ]; then lua=$(luacount "$here/lua/$base.lua"); fi
  if [ -n "$lua_empty" ] && [ -f "$here/lua/${base}for.lua" ] && [ "$name" = "$base" ]; then
    luafor=$(luacount "$here/lua/${base}for.lua")
  fi
  OURS[$name]=$ours; LUA[$name]=$lua; LUAFOR[$name]=$luafor
  awk -v n="$name" -v a="$ours" -v b="$lua" -v c="$luafor" 'BEGIN {
    printf "%-12s %16.0f %16.0f %8.2f", n, a, b, (b > 0 ? a / b : 0)
    if (c > 0) printf " %16.0f %8.2f", c, a / c
    printf "\n" }'
done
# A call's own instructions (1,000,000 calls a row).
if [ -n "${OURS[callbase]:-}" ]; then
  printf "\n%-12s %12s %12s %8s %14s %8s\n" "call alone" "ours (Ir)" "lua5.4 (Ir)" ratio "lua5.4 for" ratio
  for name in call0 call1 call2; do
    [ -n "${OURS[$name]:-}" ] || continue
    awk -v n="$name" -v a="${OURS[$name]}" -v a0="${OURS[callbase]}" -v b="${LUA[$name]}" -v b0="${LUA[callbase]}" \
        -v c="${LUAFOR[$name]}" -v c0="${LUAFOR[callbase]}" 'BEGIN {
      x = (a - a0) / 1e6; y = (b - b0) / 1e6; z = (c - c0) / 1e6
      printf "%-12s %12.1f %12.1f %8.2f %14.1f %8.2f\n", n, x, y, (y > 0 ? x / y : 0), z, (z > 0 ? x / z : 0) }'
  done
fi
