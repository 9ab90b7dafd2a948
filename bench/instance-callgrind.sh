#!/usr/bin/env bash
# Instruction counts and simulated cache misses (callgrind with its cache
# model) of the frame over instances with four user variables
# (Room_bench's BM_InstanceFourVariables), per instance-frame, at 1,000 and
# 100,000 instances; the counts do not move with the machine's load. The
# whole of Run_Frame over frames 11 to 30, divided by instances x frames:
# Ir instructions, D1mr/DLmr first-level and last-level data read misses,
# with a 32 KB first level and an 8 MB last level (a desktop
# processor; set here so that the counts do not depend on the host).
# Usage: bench/instance-callgrind.sh [build dir]   (default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
bin="$build/bench/Room_bench"
if [ ! -x "$bin" ]; then echo "instance-callgrind: $bin not found (build with FW_BENCH=ON)" >&2; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Ir, D1mr and DLmr of Run_Frame (inclusive) over $2 frames of $1 instances.
counts() {
  FW_BENCH_FRAMES=$2 valgrind --tool=callgrind --cache-sim=yes --I1=32768,8,64 --D1=32768,8,64 --LL=8388608,16,64 \
    --callgrind-out-file="$tmp/out" "$bin" --benchmark_filter="^BM_InstanceFourVariables/$1/" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --show=Ir,D1mr,DLmr "$tmp/out" 2>/dev/null |
    awk 'index($0, "Run_Frame()") { gsub(",", "", $1); gsub(",", "", $3); gsub(",", "", $5); print $1, $3, $5; exit }'
}
# The frames from the 11th to the 30th (the run over 30 frames less the run
# over 10): the first frames' one-time work (event lists, first lookups)
# stays out.
for n in 1000 100000; do
  read -r i1 d1 l1 < <(counts $n 10)
  read -r i2 d2 l2 < <(counts $n 30)
  awk -v n=$n -v i1=$i1 -v i2=$i2 -v d1=$d1 -v d2=$d2 -v l1=$l1 -v l2=$l2 'BEGIN {
    f = 20 * n
    printf "%7d instances: Ir %.1f  D1mr %.2f  DLmr %.2f per instance-frame\n",
      n, (i2 - i1) / f, (d2 - d1) / f, (l2 - l1) / f }'
done
