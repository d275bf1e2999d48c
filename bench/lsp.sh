#!/usr/bin/env bash
# korvax-lsp's speed and memory on a 5,000-line and a 50,000-line source
# (generate.py --scale 0.083 and 0.83): edits of one line in the middle, each
# timed from the didChange to the diagnostics it causes, beside korvax's own
# time for the source with its error, listing, map and object files (the
# server's assembly makes the error and object files alone, and starts its
# findings while the assembly's last reading of the source goes on);
# every other request timed on the same source, as the first request after
# an edit and asked again, each from its write to its answer's last byte;
# the diagnostics published while typing a key every 20 ms; the server's
# resident memory beside korvax's own. The machine may be shared: run it a
# few times and take the medians.
#
#   bench/lsp.sh            1,000 edits at 5,000 lines, 200 at 50,000
#   EDITS=200 bench/lsp.sh  fewer at 5,000 lines
#
# Needs nlohmann-json3-dev. Work files go to $KORVAX_BENCH_DIR (default
# /tmp/korvax-bench-lsp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-bench-lsp}
mkdir -p "$work"

echo "building korvax-lsp (Release) in $work/build"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF -DKORVAX_SANITIZE=OFF >/dev/null
cmake --build "$work/build" -j"$(nproc)" --target korvax-lsp korvax >/dev/null

python3 "$root/bench/generate.py" --scale 0.083 "$work/five_thousand.asm" "$work/five_thousand_as31.asm"
python3 "$root/bench/generate.py" --scale 0.83 "$work/fifty_thousand.asm" "$work/fifty_thousand_as31.asm"
python3 "$root/bench/lsp_latency.py" --edits "${EDITS:-1000}" --korvax "$work/build/korvax" \
  "$work/build/lsp/korvax-lsp" "$work/five_thousand.asm"
python3 "$root/bench/lsp_latency.py" --edits "${EDITS_LARGE:-200}" --korvax "$work/build/korvax" \
  "$work/build/lsp/korvax-lsp" "$work/fifty_thousand.asm"
