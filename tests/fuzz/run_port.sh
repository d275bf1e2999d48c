#!/usr/bin/env bash
# Builds korvax-port's fuzz target with clang and runs it for a bounded time,
# seeded with the sources of tests/port/corpus/. A failing input is copied
# into tests/fuzz/port_regressions/ (replayed by the test suite) and fails the run.
# Usage: tests/fuzz/run_port.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-25}"
build="${KORVAX_FUZZ_BUILD:-$root/build-fuzz}"

CXX=clang++ cmake -S "$root" -B "$build" -DKORVAX_FUZZ=ON -DKORVAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvax_port_fuzz >/dev/null

work="$(mktemp -d)"
mkdir -p "$work/corpus" "$work/artifacts"
n=0
for source in "$root"/tests/port/corpus/*/source.a51 "$root"/tests/port/corpus/*/expected.asm \
              "$root"/tests/fuzz/port_regressions/*; do
  [ -f "$source" ] || continue
  n=$((n + 1))
  # The first byte of an input chooses the options.
  { printf "\\$(printf '%03o' $(( (n * 37) % 256 )))"; cat "$source"; } > "$work/corpus/seed-$n"
done

status=0
"$build/port/korvax_port_fuzz" "$work/corpus" -dict="$root/tests/fuzz/port.dict" -max_total_time="$seconds" \
  -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  2>"$work/log" || status=$?
grep -E "stat::number_of_executed_units|stat::peak_rss|Done [0-9]+ runs" "$work/log" || true
if [ "$status" -ne 0 ] || ls "$work/artifacts/"* >/dev/null 2>&1; then
  tail -n 60 "$work/log"
  mkdir -p "$root/tests/fuzz/port_regressions"
  cp "$work/artifacts/"* "$root/tests/fuzz/port_regressions/" 2>/dev/null || true
  echo "fuzzing korvax-port found a failure; the input is in tests/fuzz/port_regressions/" >&2
  exit 1
fi
rm -rf "$work"
