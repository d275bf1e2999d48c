#!/usr/bin/env bash
# Benchmarks korvax against the as31 assembler and against a floor program
# that only reads the source three times and writes a file of the object
# file's size in plain blocks. Checks first that korvax and as31 produce the
# same bytes at the same addresses.
#
#   bench/run.sh            21 alternating runs of each
#   RUNS=5 bench/run.sh     fewer runs
#   KORVAX_PROGRAM=build-pgo/korvax bench/run.sh
#                           a korvax built elsewhere (bench/pgo_build.sh)
#
# Work files go to $KORVAX_BENCH_DIR (default /tmp/korvax-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${KORVAX_BENCH_DIR:-/tmp/korvax-bench}
runs=${RUNS:-21}
mkdir -p "$work"

if [ -n "${KORVAX_PROGRAM:-}" ]; then
  korvax=$(realpath "$KORVAX_PROGRAM")
  echo "benchmarking $korvax"
else
  echo "building korvax (Release) in $work/build"
  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF -DKORVAX_SANITIZE=OFF >/dev/null
  cmake --build "$work/build" -j"$(nproc)" --target korvax >/dev/null
  korvax=$work/build/korvax
fi
cc -O2 -o "$work/baseline" "$root/bench/baseline.c"
cc -O2 -o "$work/measure" "$root/bench/measure.c"
command -v as31 >/dev/null || { echo "as31 is not installed" >&2; exit 1; }

cd "$work"
python3 "$root/bench/generate.py" big.asm big_as31.asm
python3 "$root/bench/generate.py" --scale 0.1 tenth.asm tenth_as31.asm

# --- correctness: both assemblers, both sizes ------------------------------
for name in big tenth; do
  rm -f "$name.obj" "${name}_as31.obj"
  status=0
  "$korvax" "$name.asm" -o -qx || status=$?
  if [ "$status" -ne 0 ]; then
    echo "korvax found $status error(s) in $name.asm" >&2
    exit 1
  fi
  if ! as31 -Fhex -O"${name}_as31.obj" "${name}_as31.asm" >"${name}_as31.log" 2>&1; then
    echo "as31 rejected ${name}_as31.asm:" >&2
    cat "${name}_as31.log" >&2
    exit 1
  fi
  if grep -qiv '^Begin Pass' "${name}_as31.log"; then
    echo "as31 complained about ${name}_as31.asm:" >&2
    cat "${name}_as31.log" >&2
    exit 1
  fi
  if ! srec_cmp "$name.obj" -intel "${name}_as31.obj" -intel; then
    echo "korvax and as31 disagree on $name (srec_cmp above)" >&2
    exit 1
  fi
  echo "$name: korvax and as31 hold the same bytes at the same addresses"
done

# The size of korvax's object file: what the floor program writes.
bytes=$(wc -c <big.obj)

# --- timing: alternate the programs so that drift hits all alike -----------
: >korvax.times; : >as31.times; : >baseline.times; : >tenth.times; : >empty.times
printf '; nothing but a comment\n' >empty.asm
for ((i = 0; i < runs; i++)); do
  "$work/measure" "$korvax" big.asm -o -qx >>korvax.times
  "$work/measure" as31 -Fhex -Obig_as31.obj big_as31.asm >>as31.times
  "$work/measure" "$work/baseline" big.asm baseline.obj "$bytes" >>baseline.times
  "$work/measure" "$korvax" tenth.asm -o -qx >>tenth.times
  "$work/measure" "$korvax" empty.asm -o -qx >>empty.times
done

median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
korvax_time=$(median korvax.times 1); as31_time=$(median as31.times 1)
baseline_time=$(median baseline.times 1); tenth_time=$(median tenth.times 1)
empty_time=$(median empty.times 1)
korvax_rss=$(median korvax.times 2); as31_rss=$(median as31.times 2); baseline_rss=$(median baseline.times 2)

# A second opinion on the times where hyperfine is installed: its own runs,
# one program after the other, so drift between them is not evened out as
# above; hyperfine gives no peak memory, which stays the measure program's.
if command -v hyperfine >/dev/null; then
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-markdown hyperfine.md \
    -n korvax "$korvax big.asm -o -qx" -n as31 "as31 -Fhex -Obig_as31.obj big_as31.asm" \
    -n baseline "$work/baseline big.asm baseline.obj $bytes" -n tenth "$korvax tenth.asm -o -qx" >/dev/null
  echo "hyperfine, $runs runs each (mean and spread, in $work/hyperfine.md):"
  cat hyperfine.md
  echo
fi

lines=$(wc -l <big.asm)
echo
echo "source: $lines lines, object file $bytes bytes; $runs runs each, medians"
awk -v k="$korvax_time" -v a="$as31_time" -v b="$baseline_time" -v t="$tenth_time" -v e="$empty_time" \
    -v kr="$korvax_rss" -v ar="$as31_rss" -v br="$baseline_rss" '
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  printf "%-10s %10s %12s\n", "program", "wall (s)", "max RSS (KiB)"
  printf "%-10s %10.4f %12d\n", "korvax", k, kr
  printf "%-10s %10.4f %12d\n", "as31", a, ar
  printf "%-10s %10.4f %12d\n", "baseline", b, br
  printf "\n"
  printf "korvax / as31      %6.3f   (target at most 0.20: %s)\n", k / a, verdict(k <= 0.20 * a)
  printf "korvax / baseline  %6.3f   (target at most 1.6: %s)\n", k / b, verdict(k <= 1.6 * b)
  printf "korvax memory      %6.3f x as31   (target at most 0.8: %s)\n", kr / ar, verdict(kr <= 0.8 * ar)
  printf "full / tenth       %6.3f   (start-up of %.4f s included)\n", k / t, e
  # Linear cost: beyond the start-up, a tenth of the source takes a tenth of the time.
  printf "beyond start-up    %6.3f   (full - empty) / (tenth - empty), linear is about 10: %s\n", \
         (k - e) / (t - e), verdict((k - e) / (t - e) >= 8.5 && (k - e) / (t - e) <= 11.5)
}'
