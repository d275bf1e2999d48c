#!/usr/bin/env bash
# Executions per second of the assembler's fuzz target against the target of
# an earlier commit (by default the one that still wrote its files to disk),
# side by side on this machine: both are built with clang, then run in
# alternating rounds on fresh copies of the same seed corpus, with the same
# dictionary and random seed, and the ratio of the rates is printed.
#
#   bench/fuzz_rate.sh                   3 rounds of 20 s each, against 4b5d034
#   ROUNDS=5 SECONDS_PER_RUN=30 bench/fuzz_rate.sh [commit]
#
# Work files go to $KORVAX_BENCH_DIR (default /tmp/korvax-fuzz-rate); the
# earlier commit's files are exported there with git archive, so the
# repository gains no worktree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-fuzz-rate}
reference=${1:-4b5d034}
rounds=${ROUNDS:-3}
seconds=${SECONDS_PER_RUN:-20}
mkdir -p "$work"

build_target() {  # source folder, build folder
  CXX=clang++ cmake -S "$1" -B "$2" -DKORVAX_FUZZ=ON -DKORVAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$2" -j"$(nproc)" --target korvax_fuzz >/dev/null
}

echo "building the fuzz target of this tree and of $reference in $work"
build_target "$root" "$work/build-now"
commit=$(git -C "$root" rev-parse "$reference^{commit}")
if [ "$(cat "$work/reference.commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$work/reference" "$work/build-reference" && mkdir -p "$work/reference"
  git -C "$root" archive "$commit" | tar -x -C "$work/reference"
  echo "$commit" >"$work/reference.commit"
fi
build_target "$work/reference" "$work/build-reference"

source "$root/tests/fuzz/seeds.sh"
rm -rf "$work/seeds" && mkdir -p "$work/seeds"
assembler_seeds "$work/seeds"

# Runs one target for `seconds` on a fresh corpus copy; prints its rate.
rate_of() {
  local target="$1" corpus="$work/corpus"
  rm -rf "$corpus" && cp -r "$work/seeds" "$corpus"
  # The earlier target works in a folder of its own under /tmp and leaves it.
  local before
  before=$(ls -d /tmp/korvax-fuzz-* 2>/dev/null || true)
  (cd "$work" && "$target" "$corpus" -dict="$root/tests/fuzz/korvax.dict" -max_total_time="$seconds" -seed=1 \
     -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 2>"$work/log" >/dev/null) || true
  for made in $(ls -d /tmp/korvax-fuzz-* 2>/dev/null || true); do
    case "$before" in *"$made"*) ;; *) rm -rf "$made" ;; esac
  done
  sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log"
}

reference_rates=() current_rates=()
for round in $(seq "$rounds"); do
  reference_rates+=("$(rate_of "$work/build-reference/korvax_fuzz")")
  current_rates+=("$(rate_of "$work/build-now/korvax_fuzz")")
  # The machine's load tells how far the rates can be compared with another run's.
  echo "round $round: $reference ${reference_rates[-1]}/s, this tree ${current_rates[-1]}/s" \
    "(load $(cut -d' ' -f1 /proc/loadavg))"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ref=$(median "${reference_rates[@]}")
now=$(median "${current_rates[@]}")
awk -v ref="$ref" -v now="$now" -v c="$reference" \
  'BEGIN { printf "median executions per second: %s %d, this tree %d, ratio %.1fx\n", c, ref, now, now / ref }'
