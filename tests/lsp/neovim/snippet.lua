-- The Neovim set-up of contrib/neovim as a user loads it: a korvax buffer
-- in a subfolder of a project gets the server of the project folder (the
-- one with korvax.options), with the chip from vim.g.korvax_chip, and its
-- diagnostics; a second buffer of the project shares that server; and the
-- set-up's mappings and options work (editor_checks.lua).
--
-- Environment: KORVAX_LSP, KORVAX_NVIM_SNIPPET (the contrib file),
-- KORVAX_NVIM_CHECKS (editor_checks.lua), KORVAX_NVIM_SCRATCH.
local root = assert(os.getenv("KORVAX_NVIM_SCRATCH")) .. "/snippet"
vim.fn.delete(root, "rf")
vim.fn.mkdir(root .. "/src", "p")
local function write(name, text)
  local file = assert(io.open(root .. "/" .. name, "w"))
  file:write(text)
  file:close()
end
write("korvax.options", "; case mode only: the chip comes from the editor\n-c\n")
write("src/a.asm", "        mov a,p4\n        mov a\n")
write("src/b.asm", "Loop:   sjmp loop\n")

vim.g.korvax_lsp_path = assert(os.getenv("KORVAX_LSP"))
vim.g.korvax_chip = "80537"
dofile(assert(os.getenv("KORVAX_NVIM_SNIPPET")))
local checks = dofile(assert(os.getenv("KORVAX_NVIM_CHECKS")))

local problems = {}
local function expect_diagnostics(name, wanted)
  vim.cmd("edit " .. vim.fn.fnameescape(root .. "/" .. name))
  vim.bo.filetype = "korvax"
  local buffer = vim.api.nvim_get_current_buf()
  local seen = ""
  local ok = vim.wait(10000, function()
    local found = {}
    for _, item in ipairs(vim.diagnostic.get(buffer)) do table.insert(found, (item.lnum + 1) .. ": " .. item.message) end
    table.sort(found)
    seen = table.concat(found, " | ")
    return seen == table.concat(wanted, " | ")
  end, 20)
  if not ok then table.insert(problems, name .. ": diagnostics {" .. seen .. "}") end
end

-- p4 exists on the 80537 only; -c from the project file makes loop no Loop.
expect_diagnostics("src/a.asm", { "2: Operand Expected" })
expect_diagnostics("src/b.asm", { "1: Unresolved Operand(s): unknown loop", "1: Unused Label: Loop is never used" })

local clients = checks.clients()
if #clients ~= 1 then
  table.insert(problems, #clients .. " servers for one project")
elseif clients[1].config.root_dir ~= root then
  table.insert(problems, "server root " .. tostring(clients[1].config.root_dir))
end

-- The user's keys in a buffer of the project, then the end.
write("src/keys.asm", checks.SOURCE)
checks.run(root .. "/src/keys.asm", function(found)
  for _, problem in ipairs(found) do table.insert(problems, "keys.asm: " .. problem) end
  checks.finish(problems, "the contrib set-up works")
end, true)
