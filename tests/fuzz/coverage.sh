#!/usr/bin/env bash
# Fuzzes the assembler as tests/fuzz/run.sh does, with clang's source-based
# coverage compiled in, and prints how often the fuzzing run, and then one
# replay of the corpus it reached, took the include paths that matter most:
# an include that opens (nesting), a finished include closed back into its
# includer, the re-open check, the 16-file limit and the refused include of
# the run's own output.
# Usage: tests/fuzz/coverage.sh [seconds] [seeds|empty]
#   empty: start from no seeds at all, to see what the fuzzer finds alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-120}"
start="${2:-seeds}"
build="${KORVAX_FUZZ_COVERAGE_BUILD:-$root/build-fuzz-coverage}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

flags="-fprofile-instr-generate -fcoverage-mapping"
CXX=clang++ cmake -S "$root" -B "$build" -DKORVAX_FUZZ=ON -DKORVAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvax_fuzz >/dev/null

source "$root/tests/fuzz/seeds.sh"
mkdir -p "$work/corpus"
[ "$start" = empty ] || assembler_seeds "$work/corpus"
LLVM_PROFILE_FILE="$work/fuzz.profraw" "$build/korvax_fuzz" "$work/corpus" -dict="$root/tests/fuzz/korvax.dict" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 2>"$work/log" || true
sed -n 's/^stat::number_of_executed_units: */executions: /p' "$work/log"
echo "corpus: $(ls "$work/corpus" | wc -l) inputs"

# The corpus replayed once, each input counted once in a profile of its own.
LLVM_PROFILE_FILE="$work/replay.profraw" "$build/korvax_fuzz" -runs=0 "$work/corpus" 2>/dev/null || true
for profile in fuzz replay; do
  llvm-profdata merge -sparse "$work/$profile.profraw" -o "$work/$profile.profdata"
done

# A line's count and its branches' counts under one profile, on one line.
counts() {  # profile, file, fixed text of the line
  local listing line
  listing="$(llvm-cov show "$build/korvax_fuzz" -instr-profile="$work/$1.profdata" -show-branches=count "$root/$2")"
  line="$(grep -nF -- "$3" <<<"$listing" | head -n 1 | cut -d: -f1)"
  {
    sed -n "${line}p" <<<"$listing" | cut -d'|' -f2 | tr -d ' '
    sed -n "$((line + 1)),$((line + 3))p" <<<"$listing" | grep -o 'Branch.*' || true
  } | paste -sd' '
}

# Each line of interest: how often the fuzzing run took it, and how often
# one replay of the corpus that the run reached takes it.
report() {  # file, fixed text of the line, what it is
  echo "$3 ($1: $2)"
  echo "  during fuzzing: $(counts fuzz "$1" "$2")"
  echo "  corpus, once:   $(counts replay "$1" "$2")"
}
report src/directives/controls.cpp 'source_stack->open(operand1)' "an #include that opens (False: ILLEGAL_OPERAND)"
report src/source/source_stack.cpp 'close_top();' "an included file finished, reading goes on in its includer"
report src/source/source_stack.cpp 'if (std::strcmp(name, names[level]) == 0)' "the re-open check (True: a name already open)"
report src/source/source_stack.cpp 'if (depth >= capacity) return nullptr;' "the 16-file limit (True: a 17th file refused)"
report src/driver/file_system.cpp 'return is_run_output(name) ? -1' "an include of the run's own output (True: refused)"
