#!/usr/bin/env bash
# The playground page's speed on the 6,000-line medium source (generate.py
# --scale 0.1): click on Assemble to panes filled, in headless Chromium,
# against korvax.js under node and the native korvax.
#
#   bench/web_page.sh           11 runs of each
#   RUNS=5 bench/web_page.sh
#
# Needs emscripten, node-acorn, chromium, node and npm. Work files go to
# $KORVAX_BENCH_DIR (default /tmp/korvax-bench-web).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-bench-web}
mkdir -p "$work"

echo "building korvax (Release) in $work/build and the WebAssembly build in $work/wasm"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF >/dev/null
cmake --build "$work/build" -j"$(nproc)" --target korvax >/dev/null
emcmake cmake -S "$root" -B "$work/wasm" >/dev/null
cmake --build "$work/wasm" -j"$(nproc)" >/dev/null

python3 "$root/bench/generate.py" --scale 0.1 "$work/tenth.asm" "$work/tenth_as31.asm"
node "$root/bench/web_page.mjs" "$work/wasm/web/site" "$work/build/korvax" "$work/wasm/korvax.js" "$work/tenth.asm" "${RUNS:-11}"
