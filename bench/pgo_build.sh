#!/usr/bin/env bash
# Builds korvax with profile-guided optimisation in one folder: a build that
# records where it spends its time, runs of it on training sources, then the
# same folder built again from that record. The output is byte for byte that
# of the usual build; only the speed differs.
#
#   bench/pgo_build.sh [FOLDER]     default build-pgo; the program is FOLDER/korvax
#
# Training: every example, every golden fixture's sources with listing,
# error and map files, and a generated program of about 18,000 lines (not the
# benchmark's own sizes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath -m "${1:-build-pgo}")
options=(-DCMAKE_BUILD_TYPE=Release -DKORVAX_TESTS=OFF -DKORVAX_LSP=OFF)

rm -rf "$folder/profile"
cmake -S "$root" -B "$folder" "${options[@]}" -DKORVAX_PROFILE=generate >/dev/null
cmake --build "$folder" -j"$(nproc)" --target korvax >/dev/null

training=$(mktemp -d)
trap 'rm -rf "$training"' EXIT
python3 "$root/bench/generate.py" --scale 0.3 "$training/large.asm" "$training/large_as31.asm"
cp "$root"/examples/*.asm "$training/"
for fixture in "$root"/tests/golden/*/; do
  name=$(basename "$fixture")
  mkdir -p "$training/golden/$name" && cp -r "$fixture". "$training/golden/$name/"
done
run() { (cd "$(dirname "$1")" && "$folder/korvax" "$(basename "$1")" "${@:2}" >/dev/null 2>&1) || true; }
for source in "$training"/*.asm; do
  case "$source" in *_as31.asm) continue ;; esac
  run "$source" -o -qx
  run "$source" -l -e -m -o -qx
done
for source in "$training"/golden/*/source.asm; do run "$source" -l -e -m -o -qx; done

cmake -S "$root" -B "$folder" "${options[@]}" -DKORVAX_PROFILE=use >/dev/null
cmake --build "$folder" -j"$(nproc)" --target korvax >/dev/null
echo "$folder/korvax: built with the profile of its training runs"
