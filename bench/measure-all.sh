#!/usr/bin/env bash
# Every benchmark of this folder in one go, for re-measuring bench/README.md:
# the side-by-side scripts against Lua 5.4 and every Google Benchmark
# executable, each pinned to one core, with the load average before each.
# Run it on a quiet machine (no build running): timed figures follow the load.
# bench/measure-quiet.sh takes the figures of the README's first section and
# of the side-by-side cases twice, in less time.
# Usage: bench/measure-all.sh [build dir] [core] > figures.txt
#   (default build/release, core 2). MEASURE_ONLY=regex picks executables.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
core="${2:-2}"
only="${MEASURE_ONLY:-.}"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
# The side-by-side scripts pin both of their sides to this core themselves.
export VM_BENCH_CORE="$core" STEP_BENCH_CORE="$core" BOUNCE_CORE="$core" COMPILE_BENCH_CORE="$core"
pin() { taskset -c "$core" "$@"; }
load() { echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC"; }

echo "commit $(git -C "$here/.." rev-parse --short HEAD 2>/dev/null), $(nproc) cores, $(date -u +%F)"
for script in vm-vs-lua step-vs-lua bounce-vs-lua compiler_vs_luac memory-callgrind; do
  [[ "$script" =~ $only ]] || continue
  echo; echo "== $script ($(load))"
  case "$script" in
    vm-vs-lua) VM_BENCH_REPS=5 bash "$here/vm-vs-lua.sh" "$build" ;;
    step-vs-lua) bash "$here/step-vs-lua.sh" "$build" ;;
    bounce-vs-lua) BOUNCE_REPS=5 bash "$here/bounce-vs-lua.sh" "$build" 200 ;;
    compiler_vs_luac) bash "$here/compiler_vs_luac.sh" "$build" ;;
    memory-callgrind) bash "$here/memory-callgrind.sh" "$build" ;;
  esac
done
for bin in "$build"/bench/*_bench; do
  name=$(basename "$bin")
  [[ "$name" =~ $only ]] || continue
  [ "$name" = BounceGame_bench ] && continue   # a game writer, run by bounce-vs-lua.sh
  echo; echo "== $name ($(load))"
  pin "$bin" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E "_median|^Benchmark|^-"
done
echo; echo "== end ($(load))"
