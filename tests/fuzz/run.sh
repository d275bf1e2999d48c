#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for a bounded time, seeded with
# every source of the test fixtures and examples. A crash is copied into
# tests/fuzz/regressions/ (replayed by the test suite) and fails the run.
# Usage: tests/fuzz/run.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-120}"
build="${KORVAX_FUZZ_BUILD:-$root/build-fuzz}"

CXX=clang++ cmake -S "$root" -B "$build" -DKORVAX_FUZZ=ON -DKORVAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvax_fuzz >/dev/null

work="$(mktemp -d)"
mkdir -p "$work/corpus" "$work/artifacts"
n=0
for source in "$root"/tests/golden/*/*.asm "$root"/tests/golden/*/*.inc "$root"/tests/golden/*/*.src \
              "$root"/tests/simulator/programs/*.asm "$root"/examples/*.asm "$root"/tests/fuzz/regressions/*; do
  [ -f "$source" ] || continue
  n=$((n + 1))
  # The first byte of an input chooses the options.
  { printf "\\$(printf '%03o' $(( (n * 37) % 256 )))"; cat "$source"; } > "$work/corpus/seed-$n"
done

status=0
"$build/korvax_fuzz" "$work/corpus" -dict="$root/tests/fuzz/korvax.dict" -max_total_time="$seconds" \
  -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  2>"$work/log" || status=$?
grep -E "stat::number_of_executed_units|stat::peak_rss|Done [0-9]+ runs" "$work/log" || true
if [ "$status" -ne 0 ] || ls "$work/artifacts/"* >/dev/null 2>&1; then
  tail -n 60 "$work/log"
  mkdir -p "$root/tests/fuzz/regressions"
  cp "$work/artifacts/"* "$root/tests/fuzz/regressions/" 2>/dev/null || true
  echo "fuzzing found a failure; the input is in tests/fuzz/regressions/" >&2
  exit 1
fi
rm -rf "$work"
