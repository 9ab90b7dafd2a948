#!/usr/bin/env bash
# Compile time of a generated 50,000-line script against luac5.4 -p (parse
# and compile to Lua byte code, no output) on a Lua program of the same shape.
# luac is timed as a whole process less the time of an empty program; ours
# both inside the benchmark loop (warm heap) and once in a fresh process.
# Usage: bench/compiler_vs_luac.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
lines=50000
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$build/bench/compiler_bench" --write-sources "$dir" "$lines"

# Best of 10 runs of luac (process start included; measured separately below).
best_luac=""
for _ in $(seq 10); do
  t0=$(date +%s%N); luac5.4 -p "$dir/script.lua"; t1=$(date +%s%N)
  t=$(( (t1 - t0) / 1000 ))
  if [ -z "$best_luac" ] || [ "$t" -lt "$best_luac" ]; then best_luac=$t; fi
done
echo "return 1" > "$dir/empty.lua"
best_empty=""
for _ in $(seq 10); do
  t0=$(date +%s%N); luac5.4 -p "$dir/empty.lua"; t1=$(date +%s%N)
  t=$(( (t1 - t0) / 1000 ))
  if [ -z "$best_empty" ] || [ "$t" -lt "$best_empty" ]; then best_empty=$t; fi
done
luac_us=$(( best_luac - best_empty ))

ours_ms=$("$build/bench/compiler_bench" --benchmark_filter="BM_Compile/$lines/" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {print $3}')
ours_us=$(awk -v ms="$ours_ms" 'BEGIN {printf "%d", ms * 1000}')

# Our compiler once in a fresh process (cold memory, as luac runs), best of 5,
# with the growth of its peak memory and its page faults during the compile.
best_cold=""
for _ in $(seq 5); do
  read -r t kb faults < <("$build/bench/compiler_bench" --compile-once "$dir/script.txt")
  if [ -z "$best_cold" ] || [ "$t" -lt "$best_cold" ]; then best_cold=$t; fi
done
# luac's whole process: peak memory and page faults (GNU time).
read -r luac_kb luac_faults < <(/usr/bin/time -f "%M %R" luac5.4 -p "$dir/script.lua" 2>&1 >/dev/null | tail -1)

echo "lines:                          $lines"
echo "luac5.4 -p (less start-up):     ${luac_us} us"
echo "ours, warm (benchmark median):  ${ours_us} us"
echo "ours, cold (one compile):       ${best_cold} us"
awk -v a="$ours_us" -v b="$luac_us" 'BEGIN {printf "ratio warm / luac:              %.2f\n", a / b}'
awk -v a="$best_cold" -v b="$luac_us" 'BEGIN {printf "ratio cold / luac:              %.2f\n", a / b}'
echo "ours, peak memory growth:       ${kb} KB, ${faults} page faults (the compile alone)"
echo "luac5.4 -p, peak memory:        ${luac_kb} KB, ${luac_faults} page faults (whole process)"
