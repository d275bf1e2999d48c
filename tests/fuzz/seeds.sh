# Seed inputs of the fuzz targets, sourced by tests/fuzz/run.sh and
# bench/fuzz_rate.sh; each function fills the corpus folder it is given.
# Needs $root, the repository's top folder.

# One input byte, from a seed's number, so the seeds spread over the options.
option_byte() { printf "\\$(printf '%03o' $(( ($1 * 37) % 256 )))"; }

# A file's text with a line end after its last line, so a marker that
# follows starts a line of its own.
text_of() { sed -e '$a\' "$1"; }

# file_seeds <corpus> <number> <file>...: each file an input of its own, an
# option byte from its number (counted on from <number>) before its text.
file_seeds() {
  local corpus="$1" n="$2" source
  shift 2
  for source in "$@"; do
    [ -f "$source" ] || continue
    n=$((n + 1))
    { option_byte "$n"; cat "$source"; } > "$corpus/seed-$n"
  done
}

# kept_findings <corpus> <folder>: findings are whole inputs already.
kept_findings() {
  local source
  for source in "$2"/*; do
    [ -f "$source" ] || continue
    cp "$source" "$1/"
  done
}

# The assembler's inputs (tests/fuzz/fuzz_input.h): an option byte, the main
# source, then each included file after a line "%%name". A golden fixture
# gives its source.asm with the other sources of its folder, so includes,
# nesting to the 16-file limit and the re-open check are in the seeds.
assembler_seeds() {
  local corpus="$1" n=0 folder part source
  for folder in "$root"/tests/golden/*/; do
    [ -f "$folder/source.asm" ] || continue
    n=$((n + 1))
    {
      option_byte "$n"
      text_of "$folder/source.asm"
      for part in "$folder"*.inc "$folder"*.asm "$folder"*.src; do
        [ -f "$part" ] && [ "$(basename "$part")" != source.asm ] || continue
        printf '%%%%%s\n' "$(basename "$part")"
        text_of "$part"
      done
    } > "$corpus/seed-$n"
  done
  file_seeds "$corpus" "$n" "$root"/tests/simulator/programs/*.asm "$root"/examples/*.asm
  kept_findings "$corpus" "$root/tests/fuzz/regressions"
}

# The converter's inputs (tests/fuzz/port_fuzz_input.h): an option byte and a
# source; korvax-port's corpus gives each original and its converted text.
# project_seeds <corpus>: each whole program of tests/port/projects/ framed
# as one input: the main file, then each other file after a 1Eh byte and its
# name on a line of its own (tests/fuzz/port_fuzz_input.h).
project_seeds() {
  local corpus="$1" folder file n=0
  for folder in "$root"/tests/port/projects/*/source; do
    n=$((n + 1))
    {
      option_byte "$n"
      cat "$folder/main.a51"
      (cd "$folder" && find . -type f ! -name main.a51 | sort) | while read -r file; do
        printf '\036%s\n' "${file#./}"
        cat "$folder/$file"
      done
    } > "$corpus/project-$n"
  done
}

port_seeds() {
  file_seeds "$1" 0 "$root"/tests/port/corpus/*/source.a51 "$root"/tests/port/corpus/*/expected.asm
  project_seeds "$1"
  kept_findings "$1" "$root/tests/fuzz/port_regressions"
}

# korvax-run's inputs (tests/fuzz/run_fuzz_input.h): an option byte, a pin
# byte and an Intel HEX text (or raw code), then the UART's input after a line
# "%%". Every object file of the golden fixtures, on the chips and crystals in
# turn, every other one with its checksums made right after mutation, and the
# hand-made cases kept with the findings.
run_seeds() {
  local corpus="$1" n=0 object
  for object in "$root"/tests/golden/*/expected*.obj; do
    [ -f "$object" ] || continue
    n=$((n + 1))
    {
      printf "\\$(printf '%03o' $(( ((n * 9) & 0xDB) | (n % 2) * 0x20 )))"
      option_byte "$n"
      cat "$object"
    } > "$corpus/seed-$n"
  done
  kept_findings "$corpus" "$root/tests/fuzz/run_regressions"
}
