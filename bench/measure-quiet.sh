#!/usr/bin/env bash
# The timed figures of bench/README.md's first section and of the
# side-by-side cases (Lua 5.4, LÖVE 11), each taken twice: two passes over
# the same list, so that a figure counts only when both passes agree. Meant
# for a quiet machine (no build or test running); prints the load and the
# UTC time before every script. About 10-15 minutes in all on a quiet
# 8-core machine (each pass 5-7).
# Usage: bench/measure-quiet.sh [build dir] [core] > figures.txt
#   (default build/release, core 2: the core every Lua-side script pins both
#   of its sides to; the LÖVE scripts pin both of theirs to OURS_CORE, 6).
# The build needs -DFW_BENCH=ON, fwrunner and game/fwgame; lua5.4, luac5.4,
# Xvfb and love installed. QUIET_PASSES=n changes the number of passes;
# QUIET_ONLY=regex picks scripts by name.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
core="${2:-2}"
passes="${QUIET_PASSES:-2}"
only="${QUIET_ONLY:-.}"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
export VM_BENCH_CORE="$core" STEP_BENCH_CORE="$core" BOUNCE_CORE="$core" COMPILE_BENCH_CORE="$core"
start=$(date +%s)
stamp() { echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC, $(( $(date +%s) - start )) s in"; }
pin() { taskset -c "$core" "$@"; }

# One Google Benchmark row set, pinned, every repetition shown with its median.
gbench() {
  local bin="$build/bench/$1"; shift
  pin "$bin" "$@" 2>/dev/null | grep -E "^BM_|^Benchmark|^-"
}

echo "commit $(git -C "$here/.." rev-parse --short HEAD 2>/dev/null), $(nproc) cores, $(date -u +%F), $passes passes"
for pass in $(seq "$passes"); do
  for script in vm-vs-lua step-vs-lua bounce-vs-lua compiler_vs_luac text-vs-lua \
                instances frame-pacing memory-manager frame-vs-love sprites-vs-love start-vs-love; do
    [[ "$script" =~ $only ]] || continue
    echo; echo "== pass $pass: $script ($(stamp))"
    case "$script" in
      vm-vs-lua) VM_BENCH_REPS=5 bash "$here/vm-vs-lua.sh" "$build" ;;
      step-vs-lua) STEP_BENCH_REPS=3 bash "$here/step-vs-lua.sh" "$build" ;;
      bounce-vs-lua) BOUNCE_REPS=3 bash "$here/bounce-vs-lua.sh" "$build" 200 ;;
      compiler_vs_luac) bash "$here/compiler_vs_luac.sh" "$build" ;;
      # One run a side a pass: Lua's side copies the whole text on every
      # append (20-70 s a run).
      text-vs-lua) TEXT_BENCH_COUNT=0 TEXT_BENCH_REPS=1 bash "$here/text-vs-lua.sh" "$build" 1 "$core" ;;
      # ns per instance-frame with four user variables, 1,000 to 100,000 instances.
      instances) gbench Room_bench --benchmark_filter='^BM_InstanceFourVariables/' --benchmark_repetitions=3 ;;
      # The deviation of each frame's period at room speed 60 (33 s of frames).
      frame-pacing) gbench Frame_bench --benchmark_filter='^BM_FramePacing' ;;
      memory-manager) gbench MemoryManager_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true ;;
      frame-vs-love) ROUNDS=2 bash "$here/frame-vs-love.sh" "$build" 300 ;;
      sprites-vs-love) ROUNDS=2 bash "$here/sprites-vs-love.sh" "$build" 10000 ;;
      start-vs-love) ROUNDS=2 bash "$here/start-vs-love.sh" "$build" ;;
    esac
  done
done
echo; echo "== end ($(stamp))"
