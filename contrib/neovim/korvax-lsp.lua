-- korvax-lsp in Neovim 0.7 or later, with the built-in LSP client: copy this
-- file into ~/.config/nvim/plugin/ (or `luafile` it from init.lua). Every
-- buffer of filetype korvax (see contrib/vim for the filetype) is served by
-- one server per project: the folder that holds korvax.options, else the
-- file's own folder.
--
-- Set before it loads, all optional:
--   vim.g.korvax_lsp_path = "/usr/local/bin/korvax-lsp"  -- default: korvax-lsp on PATH
--   vim.g.korvax_chip = "80537"                          -- 8031, 8032, 80535, 80537
--   vim.g.korvax_case_sensitive = 1                      -- as korvax -c
--   vim.g.korvax_lsp_no_mappings = 1                     -- keep your own mappings
-- A korvax.options file in the project folder overrides the chip and case.
--
-- On attach, in the korvax buffer: K hover, gd definition, gr references
-- (before Neovim 0.11, whose own grr gives them),
-- <leader>rn rename, [d and ]d the previous and next diagnostic,
-- <leader>f format the buffer (gq formats lines); completion with CTRL-X
-- CTRL-O ('omnifunc'), CTRL-] and :tag through the server ('tagfunc').

local servers = {} -- client id by project folder

local function project_of(buffer)
  local name = vim.api.nvim_buf_get_name(buffer)
  local folder = name == "" and vim.fn.getcwd() or vim.fn.fnamemodify(name, ":p:h")
  local options = vim.fn.findfile("korvax.options", folder .. ";")
  if options ~= "" then return vim.fn.fnamemodify(options, ":p:h") end
  return folder
end

-- The whole buffer through the server: format() since 0.8, formatting() in 0.7.
local function format_buffer()
  if vim.lsp.buf.format then
    vim.lsp.buf.format({ async = false })
  else
    vim.lsp.buf.formatting_sync()
  end
end

-- The previous or next diagnostic, and its float: jump() since 0.11 (its
-- float option is deprecated in 0.12), goto_prev/next before.
local function diagnostic(count)
  return function()
    if vim.diagnostic.jump then
      if vim.diagnostic.jump({ count = count }) then
        vim.diagnostic.open_float({ scope = "cursor", focus = false })
      end
    elseif count < 0 then
      vim.diagnostic.goto_prev()
    else
      vim.diagnostic.goto_next()
    end
  end
end

local function on_attach(_, buffer)
  vim.bo[buffer].omnifunc = "v:lua.vim.lsp.omnifunc"
  vim.bo[buffer].tagfunc = "v:lua.vim.lsp.tagfunc"
  vim.bo[buffer].formatexpr = "v:lua.vim.lsp.formatexpr()"
  if vim.g.korvax_lsp_no_mappings == 1 then return end
  local function map(keys, action, what)
    vim.keymap.set("n", keys, action, { buffer = buffer, silent = true, desc = "korvax-lsp: " .. what })
  end
  map("K", vim.lsp.buf.hover, "hover")
  map("gd", vim.lsp.buf.definition, "definition")
  -- Neovim 0.11 has grr (references), grn (rename) and the other gr- keys of
  -- its own: a gr of the buffer would make them wait for 'timeoutlen'.
  if vim.fn.has("nvim-0.11") == 0 then map("gr", vim.lsp.buf.references, "references") end
  map("<leader>rn", vim.lsp.buf.rename, "rename")
  map("[d", diagnostic(-1), "previous diagnostic")
  map("]d", diagnostic(1), "next diagnostic")
  map("<leader>f", format_buffer, "format")
end

local function start(buffer)
  local root = project_of(buffer)
  local config = {
    name = "korvax-lsp",
    cmd = { vim.g.korvax_lsp_path or "korvax-lsp" },
    root_dir = root,
    init_options = { chip = vim.g.korvax_chip, caseSensitive = vim.g.korvax_case_sensitive == 1 },
    on_attach = on_attach,
  }
  -- Since 0.8 vim.lsp.start keeps one client per name and root itself.
  if vim.lsp.start then
    vim.lsp.start(config, { bufnr = buffer })
    return
  end
  local id = servers[root]
  if not (id and vim.lsp.get_client_by_id(id)) then
    id = vim.lsp.start_client(config)
    servers[root] = id
  end
  if id then vim.lsp.buf_attach_client(buffer, id) end
end

vim.api.nvim_create_autocmd("FileType", {
  pattern = "korvax",
  callback = function(event) start(event.buf) end,
})
