#!/usr/bin/env bash
# The step benchmark beside Lua 5.4: ns per instance-event for 10,000
# instances running "x += 1" in their step event against 10,000 Lua table
# methods doing the same, and the ratio. Also prints the frame pacing figures.
# Usage: bench/step-vs-lua.sh [build dir]   (default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Frame_bench"
if [ ! -x "$bin" ]; then echo "step-vs-lua: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
if ! command -v lua5.4 >/dev/null; then echo "step-vs-lua: lua5.4 not installed (scripts/install-deps)" >&2; exit 1; fi
"$bin" --benchmark_filter="${FRAME_BENCH_FILTER:-.}" 2>/dev/null | tee /tmp/step-vs-lua.$$
ours=$(grep "BM_StepBuiltinXPlusOne/10000/" /tmp/step-vs-lua.$$ | sed -n 's/.*ns_per_instance_event=\([0-9.]*\)\([a-z]*\).*/\1 \2/p')
value=${ours% *}; unit=${ours#* }
case "$unit" in u) value=$(awk -v v="$value" 'BEGIN { print v * 1000 }');; m) value=$(awk -v v="$value" 'BEGIN { print v * 1e6 }');; esac
lua=$(lua5.4 "$here/lua/step_methods.lua")
awk -v a="$value" -v b="$lua" 'BEGIN { printf "step x += 1 (compiled, built-in x): %.2f ns/instance-event, lua5.4 method: %.2f ns/call, ratio %.2f\n", a, b, (b > 0 ? a / b : 0) }'
rm -f /tmp/step-vs-lua.$$
