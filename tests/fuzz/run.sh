#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time. A crash
# is copied into the target's regressions folder (replayed by the test suite)
# and fails the run. Each target is one `fuzz_target` line at the end, with a
# function in tests/fuzz/seeds.sh that writes its seed inputs.
# Usage: tests/fuzz/run.sh [seconds for the assembler] [seconds for korvax-port's converter]
#        [seconds for korvax-run's loader and simulator]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-120}"
port_seconds="${2:-45}"
run_seconds="${3:-30}"
build="${KORVAX_FUZZ_BUILD:-$root/build-fuzz}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

CXX=clang++ cmake -S "$root" -B "$build" -DKORVAX_FUZZ=ON -DKORVAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

source "$root/tests/fuzz/seeds.sh"

status=0
# fuzz_target <target> <seed function> <dictionary> <regressions folder> [seconds]
fuzz_target() {
  local target="$1" seeds="$2" dictionary="$3" regressions="$4" seconds="${5:-$seconds}"
  local corpus="$work/$target-corpus" artifacts="$work/$target-artifacts" log="$work/$target.log" result=0
  mkdir -p "$corpus" "$artifacts"
  cmake --build "$build" -j"$(nproc)" --target "$target" >/dev/null
  "$seeds" "$corpus"
  "$build/$target" "$corpus" -dict="$dictionary" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" 2>"$log" || result=$?
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  echo "$target: ${runs:-?} executions in $seconds s (${rate:-?} per second), $(sed -n 's/^stat::peak_rss_mb: *//p' "$log") MB peak"
  if [ "$result" -ne 0 ] || ls "$artifacts/"* >/dev/null 2>&1; then
    tail -n 60 "$log"
    mkdir -p "$regressions"
    cp "$artifacts/"* "$regressions/" 2>/dev/null || true
    echo "fuzzing $target found a failure; the input is in ${regressions#"$root"/}/" >&2
    status=1
  fi
}

fuzz_target korvax_fuzz assembler_seeds "$root/tests/fuzz/korvax.dict" "$root/tests/fuzz/regressions"
fuzz_target korvax_port_fuzz port_seeds "$root/tests/fuzz/port.dict" "$root/tests/fuzz/port_regressions" "$port_seconds"
fuzz_target korvax_run_fuzz run_seeds "$root/tests/fuzz/run.dict" "$root/tests/fuzz/run_regressions" "$run_seconds"
exit "$status"
