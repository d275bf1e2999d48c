#!/usr/bin/env bash
# Fuzzes the assembler as tests/fuzz/run.sh does, with clang's source-based
# coverage compiled in, then replays the corpus the run reached and prints how
# often the fuzzer took the include paths that matter most: an include that
# opens (nesting), a finished include closed back into its includer, the
# re-open check and the 16-file limit.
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

# The corpus replayed once, each input counted once more in the profile.
LLVM_PROFILE_FILE="$work/replay.profraw" "$build/korvax_fuzz" -runs=0 "$work/corpus" 2>/dev/null || true
llvm-profdata merge -sparse "$work/replay.profraw" -o "$work/replay.profdata"
show() { llvm-cov show "$build/korvax_fuzz" -instr-profile="$work/replay.profdata" -show-branches=count "$@"; }

# Each line of interest, its execution count and its branches, over the corpus.
report() {  # file, fixed text of the line, what it is
  local listing line
  listing="$(show "$root/$1")"
  line="$(grep -nF -- "$2" <<<"$listing" | head -n 1 | cut -d: -f1)"
  echo "$3:"
  sed -n "${line}p" <<<"$listing" | sed 's/^ */  /'
  sed -n "$((line + 1)),$((line + 3))p" <<<"$listing" | grep -F 'Branch' | sed 's/^ */    /' || true
}
report src/directives/controls.cpp 'source_stack->open(operand1)' "an #include that opens (ILLEGAL_OPERAND when not)"
report src/source/source_stack.cpp 'close_top();' "an included file finished, reading goes on in its includer"
report src/source/source_stack.cpp 'if (std::strcmp(name, names[level]) == 0)' "the re-open check (True: a name already open)"
report src/source/source_stack.cpp 'if (depth >= capacity) return nullptr;' "the 16-file limit (True: a 17th file refused)"
report src/driver/file_system.cpp 'return is_run_output(name) ? -1' "an include of the run's own output"
