#!/bin/sh
# The README's Neovim set-up followed literally on a fresh HOME: its first
# shell block run in the source tree, then Neovim started as a user starts
# it (no -u, the user's own init.lua and plugin folder), and the user's keys
# tried in a korvax buffer (readme_check.lua, editor_checks.lua).
#
#   readme.sh SOURCE_DIR KORVAX_LSP_DIR SCRATCH_DIR [NVIM]
# NVIM: the Neovim to start (default: nvim on PATH).
set -eu
source_dir=$1
lsp_dir=$2
scratch=$3
nvim=${4:-nvim}
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/project"
export HOME="$scratch/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME VIMINIT MYVIMRC NVIM_LOG_FILE || true
# korvax-lsp on PATH, as the README takes it to be after installing.
export PATH="$lsp_dir:$PATH"

block=$(awk '/^### Neovim/ { on = 1; next } /^### / { on = 0 }
             on && /^```sh$/ { body = 1; next } on && body && /^```$/ { exit } on && body' "$source_dir/README.md")
[ -n "$block" ] || { echo "no sh block in the README's Neovim section"; exit 1; }
printf '%s\n' "$block"
(cd "$source_dir" && sh -eu -c "$block")

cd "$scratch/project"
export KORVAX_NVIM_CHECKS="$source_dir/tests/lsp/neovim/editor_checks.lua"
exec "$nvim" --headless -n -c "luafile $source_dir/tests/lsp/neovim/readme_check.lua"
