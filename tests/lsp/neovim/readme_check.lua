-- Run by readme.sh in a Neovim with the README's set-up: a .asm file of a
-- fresh project, detected as korvax, and the user's keys tried in it.
local checks = dofile(assert(os.getenv("KORVAX_NVIM_CHECKS")))
local path = vim.fn.getcwd() .. "/keys.asm"
local file = assert(io.open(path, "w"))
file:write(checks.SOURCE)
file:close()
checks.run(path, function(problems)
  for _, problem in ipairs(problems) do io.stdout:write("FAIL " .. problem .. "\n") end
  if #problems == 0 then io.stdout:write("the README's set-up works\n") end
  vim.lsp.stop_client(vim.lsp.get_active_clients())
  vim.wait(5000, function() return #vim.lsp.get_active_clients() == 0 end, 20)
  vim.cmd(#problems == 0 and "qall!" or "cquit 1")
end)
