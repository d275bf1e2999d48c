#!/bin/sh
# The Neovim example of korvax-lsp(1) typed as it stands: its first block
# on Neovim 0.8 or later, its second (for 0.7) on 0.7, in a buffer of a
# file with an error. The server must attach and give the diagnostic, and
# Neovim print nothing (no error, no deprecation).
#
#   man_example.sh SOURCE_DIR KORVAX_LSP_DIR SCRATCH_DIR [NVIM]
set -eu
source_dir=$1
lsp_dir=$2
scratch=$3
nvim=${4:-nvim}
case $nvim in */*) nvim=$(cd "$(dirname "$nvim")" && pwd)/$(basename "$nvim") ;; esac
export PATH="$lsp_dir:$PATH"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
printf '        mov a\n' >a.asm

later=$("$nvim" --headless -u NONE -i NONE -n +'lua io.stdout:write(vim.fn.has("nvim-0.8"))' +q)
block=$([ "$later" = 1 ] && echo 1 || echo 2)
# The block's lines joined, without the colon that starts the command.
command=$(awk -v want="$block" '/^\.SH/ { on = ($2 == "EXAMPLES") } on && /^\.nf/ { n++; next }
  on && /^\.fi/ { if (n == want) exit; next } on && n == want { printf "%s ", $0 }' \
  "$source_dir/docs/korvax-lsp.1" | sed 's/^ *://')
[ -n "$command" ] || { echo "no example $block in korvax-lsp.1"; exit 1; }
echo "$command"

exec "$nvim" --headless -u NONE -i NONE -n a.asm -c "$command" -c 'lua
  local ok = vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
  local found = ok and vim.diagnostic.get(0)[1].message or "no diagnostic"
  local printed = vim.fn.execute("messages")
  local works = found == "Operand Expected" and printed == ""
  io.stdout:write(works and "the example works\n" or ("FAIL " .. found .. "; Neovim printed: " .. printed .. "\n"))
  vim.cmd(works and "qall!" or "cquit 1")'
