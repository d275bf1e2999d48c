-- korvax-dap in Neovim with nvim-dap (https://github.com/mfussenegger/nvim-dap;
-- not packaged for Debian: clone it into ~/.local/share/nvim/site/pack/dap/start/;
-- its release 0.6.0 works with Debian 12's Neovim 0.7: `git clone --branch 0.6.0
-- https://github.com/mfussenegger/nvim-dap`). Copy this file into
-- ~/.config/nvim/plugin/ next to korvax-lsp.lua, open a korvax source and run
-- :lua require('dap').continue().
--
-- Set before it loads, all optional:
--   vim.g.korvax_dap_path = "/usr/local/bin/korvax-dap"  -- default: korvax-dap on PATH
--   vim.g.korvax_chip = "80537"                          -- 8031, 8032, 80535, 80537
-- A korvax.options file in the project folder gives the chip and case words
-- when neither is set here.

local ok, dap = pcall(require, "dap")
if not ok then return end

dap.adapters.korvax = {
  type = "executable",
  command = vim.g.korvax_dap_path or "korvax-dap",
  name = "korvax",
}

local function configuration(name, extra)
  local launch = {
    type = "korvax",
    request = "launch",
    name = name,
    program = "${file}",
    cwd = "${fileDirname}",
    stopOnEntry = false,
  }
  if vim.g.korvax_chip then launch.chip = vim.g.korvax_chip end
  return vim.tbl_extend("force", launch, extra or {})
end

dap.configurations.korvax = {
  configuration("Debug this file"),
  configuration("Debug this file, stop at 0000h", { stopOnEntry = true }),
  configuration("Debug with serial input", {
    uartInput = function() return vim.fn.input("Serial input: ") end,
  }),
}

-- The usual keys, in korvax buffers only.
vim.api.nvim_create_autocmd("FileType", {
  pattern = "korvax",
  callback = function(event)
    local map = function(key, action) vim.keymap.set("n", key, action, { buffer = event.buf }) end
    map("<F5>", dap.continue)
    map("<F10>", dap.step_over)
    map("<F11>", dap.step_into)
    map("<S-F11>", dap.step_out)
    map("<leader>b", dap.toggle_breakpoint)
    map("<leader>B", function() dap.set_breakpoint(vim.fn.input("Condition: ")) end)
    map("<leader>dr", dap.repl.open)
    map("<leader>dk", dap.step_back)
  end,
})
