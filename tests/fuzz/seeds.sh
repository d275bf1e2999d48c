# Seed inputs of the fuzz targets, sourced by tests/fuzz/run.sh and
# bench/fuzz_rate.sh; each function fills the corpus folder it is given.
# Needs $root, the repository's top folder.

# One input byte, from a seed's number, so the seeds spread over the options.
option_byte() { printf "\\$(printf '%03o' $(( ($1 * 37) % 256 )))"; }

# A file's text with a line end after its last line, so a marker that
# follows starts a line of its own.
text_of() { sed -e '$a\' "$1"; }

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
  for source in "$root"/tests/simulator/programs/*.asm "$root"/examples/*.asm; do
    n=$((n + 1))
    { option_byte "$n"; cat "$source"; } > "$corpus/seed-$n"
  done
  # Findings are whole inputs already.
  for source in "$root"/tests/fuzz/regressions/*; do
    [ -f "$source" ] && cp "$source" "$corpus/"
  done
}
