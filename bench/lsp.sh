#!/usr/bin/env bash
# korvax-lsp's speed and memory: a 5,000-line source (generate.py --scale
# 0.083), 1,000 edits of one line in its middle, each timed from the
# didChange to the diagnostics it causes; the server's resident memory
# after opening and after every hundred edits.
#
#   bench/lsp.sh            1,000 edits
#   EDITS=200 bench/lsp.sh  fewer
#
# Needs nlohmann-json3-dev. Work files go to $KORVAX_BENCH_DIR (default
# /tmp/korvax-bench-lsp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-bench-lsp}
mkdir -p "$work"

echo "building korvax-lsp (Release) in $work/build"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF -DKORVAX_SANITIZE=OFF >/dev/null
cmake --build "$work/build" -j"$(nproc)" --target korvax-lsp >/dev/null

python3 "$root/bench/generate.py" --scale 0.083 "$work/five_thousand.asm" "$work/five_thousand_as31.asm"
python3 "$root/bench/lsp_latency.py" --edits "${EDITS:-1000}" "$work/build/lsp/korvax-lsp" "$work/five_thousand.asm"
