#!/usr/bin/env bash
# Instruction counts (callgrind) of the memory manager beside the C heap, per
# block, for every row of MemoryManager_bench. Counts do not move with the
# machine's load. Each row runs a fixed number of iterations (MEM_BENCH_ITERS)
# and counts only inside the benchmark's own function.
# Usage: bench/memory-callgrind.sh [build dir or MemoryManager_bench binary] [iterations]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/../build/release}"
iters="${2:-20000}"
bin="$target"
[ -d "$target" ] && bin="$target/bench/MemoryManager_bench"
if [ ! -x "$bin" ]; then echo "memory-callgrind: $bin not found" >&2; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Instructions per block of one benchmark row: the whole count inside the
# benchmark function divided by the blocks it handled.
per_block() {
  local fn=$1 size=$2 blocks=$3
  MEM_BENCH_ITERS=$iters valgrind --tool=callgrind --toggle-collect="*${fn}*" \
    --callgrind-out-file="$tmp/out" "$bin" --benchmark_filter="^${fn}/${size}/" >/dev/null 2>&1
  awk -v n=$((iters * blocks)) '/^summary:/ { printf "%.1f", $2 / n }' "$tmp/out"
}

printf "%-10s %6s %14s %14s %7s\n" operation size "manager Ir" "C heap Ir" ratio
for row in "alloc/free BM_Manager_AllocFree BM_Malloc_AllocFree 16" \
           "cleared BM_Manager_AllocClearedFree BM_Calloc_AllocFree 16" \
           "grow BM_Manager_Grow BM_Realloc_Grow 4"; do
  set -- $row
  for size in 16 64 256 1024 4096; do
    ours=$(per_block "$2" $size $4)
    heap=$(per_block "$3" $size $4)
    awk -v op="$1" -v s=$size -v a="$ours" -v b="$heap" \
      'BEGIN { printf "%-10s %6d %14.1f %14.1f %7.2f\n", op, s, a, b, a / b }'
  done
done
