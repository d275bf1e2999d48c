-- Run by readme.sh in a Neovim with the README's set-up: a .asm file of a
-- fresh project, detected as korvax, and the user's keys tried in it.
local checks = dofile(assert(os.getenv("KORVAX_NVIM_CHECKS")))
local path = vim.fn.getcwd() .. "/keys.asm"
local file = assert(io.open(path, "w"))
file:write(checks.SOURCE)
file:close()
checks.run(path, function(problems) checks.finish(problems, "the README's set-up works") end)
