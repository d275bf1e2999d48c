#!/usr/bin/env bash
# The simulator's speed on bench/sim_speed.asm, a loop-heavy program with
# timer 0 and its interrupt running: natively (korvax-sim-speed, Release),
# as WebAssembly under node (bench/sim_wasm.mjs) when emscripten is there,
# in the playground page (bench/sim_page.mjs) when chromium is too, and
# s51's for reference when it is installed.
#
#   bench/sim_speed.sh                    500 million instructions, 3 runs each
#   MILLIONS=100 RUNS=5 bench/sim_speed.sh
#   S51_MILLIONS=0 bench/sim_speed.sh     without s51 (default: 5 million instructions)
#
# Work files go to $KORVAX_BENCH_DIR (default /tmp/korvax-bench-sim).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-bench-sim}
millions=${MILLIONS:-500}
runs=${RUNS:-3}
s51_millions=${S51_MILLIONS:-5}
mkdir -p "$work"

echo "building korvax and korvax-sim-speed (Release) in $work/build"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF -DKORVAX_LSP=OFF >/dev/null
cmake --build "$work/build" -j2 --target korvax korvax-sim-speed >/dev/null
cp "$root/bench/sim_speed.asm" "$work/"
(cd "$work" && "$work/build/korvax" sim_speed.asm -o >/dev/null)

echo "native, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'):"
"$work/build/bench/korvax-sim-speed" "$work/sim_speed.obj" "$millions" "$runs"

if command -v emcmake >/dev/null && command -v node >/dev/null; then
  echo "building the WebAssembly module in $work/wasm"
  emcmake cmake -S "$root" -B "$work/wasm" >/dev/null 2>&1
  cmake --build "$work/wasm" -j2 --target korvax_sim_module >/dev/null
  echo "WebAssembly under node $(node --version):"
  node "$root/bench/sim_wasm.mjs" "$work/wasm/web/korvax-sim.js" "$work/sim_speed.obj" "$millions" "$runs"
  if command -v chromium >/dev/null; then
    cmake --build "$work/wasm" -j2 --target korvax_page >/dev/null
    echo "in the playground page, its worker run at full speed in headless Chromium:"
    node "$root/bench/sim_page.mjs" "$work/wasm/web/site" "$work/sim_speed.asm" 3 "$runs"
  fi
else
  echo "emcmake or node not found: no WebAssembly figures"
fi

# s51 answers `step N` after running N instructions; a run of one step
# gives its start-up time, which is taken off.
if [ "$s51_millions" != 0 ] && command -v s51 >/dev/null; then
  cc -O2 -o "$work/measure" "$root/bench/measure.c"
  cp "$work/sim_speed.obj" "$work/sim_speed.hex"  # s51 picks its loader by the extension
  steps=$(awk -v m="$s51_millions" 'BEGIN { printf "%d", m * 1e6 }')
  printf 'step 1\nquit\n' >"$work/s51_start"
  printf 'step %s\nquit\n' "$steps" >"$work/s51_run"
  cd "$work"
  start=$("$work/measure" sh -c "s51 -t 8052 -R 1 -b sim_speed.hex < s51_start" | cut -d' ' -f1)
  total=$("$work/measure" sh -c "s51 -t 8052 -R 1 -b sim_speed.hex < s51_run" | cut -d' ' -f1)
  awk -v n="$steps" -v s="$start" -v t="$total" \
    'BEGIN { printf "s51 (reference): %d instructions in %.3f s: %.1f million instructions/s\n", n, t - s, n / (t - s) / 1e6 }'
fi
