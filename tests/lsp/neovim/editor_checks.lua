-- What a user does in a korvax buffer once the set-up has attached the
-- server, through the set-up's own mappings and options: K, gd, CTRL-] (the
-- tagfunc), :tag, <leader>rn, gr, ]d, [d, <leader>f and, last, CTRL-X
-- CTRL-O (the omnifunc) in Insert mode, which ends the run. Shared by the contrib set-up's test and
-- the test of the README's set-up.
--
-- checks.run(path, done, set_filetype): `path` is a file the caller wrote
--   with checks.SOURCE, given the korvax filetype by the editor's detection
--   or, with set_filetype, by the call; done(problems) is called with the
--   list of failures.
local checks = {}

checks.SOURCE = "start:  mov a,#5\n        sjmp start\n        SETB T\n"

local function keys(text) return vim.api.nvim_replace_termcodes(text, true, false, true) end

local function float_text()
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= "" then
      return table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(window), 0, -1, false), "\n")
    end
  end
end

local function close_floats()
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= "" then vim.api.nvim_win_close(window, true) end
  end
end

function checks.run(path, done, set_filetype)
  local problems = {}
  local function check(ok, what) if not ok then table.insert(problems, what) end end
  vim.cmd("edit " .. vim.fn.fnameescape(path))
  if set_filetype then vim.bo.filetype = "korvax" end
  local buffer = vim.api.nvim_get_current_buf()
  check(vim.bo.filetype == "korvax", "filetype " .. vim.bo.filetype)
  local attached = vim.wait(10000, function()
    local clients = vim.lsp.buf_get_clients(buffer)
    return #clients > 0 and clients[1].initialized and #vim.diagnostic.get(buffer) > 0
  end, 20)
  check(attached, "no server attached, or no diagnostics")
  if not attached then return done(problems) end
  check(vim.bo.omnifunc == "v:lua.vim.lsp.omnifunc", "omnifunc " .. vim.bo.omnifunc)
  check(vim.bo.tagfunc == "v:lua.vim.lsp.tagfunc", "tagfunc " .. vim.bo.tagfunc)
  check(vim.bo.formatexpr:find("formatexpr", 1, true) ~= nil, "formatexpr " .. vim.bo.formatexpr)
  for _, lhs in ipairs({ "K", "gd", "gr", "<Leader>rn", "[d", "]d" }) do
    check(vim.fn.maparg(lhs, "n", false, true).buffer == 1, lhs .. " is no buffer mapping")
  end

  -- K: the hover of the label under the cursor in a float.
  vim.api.nvim_win_set_cursor(0, { 2, 14 })
  vim.api.nvim_feedkeys("K", "x", false)
  local hover
  vim.wait(5000, function() hover = float_text() return hover ~= nil end, 20)
  check(hover and hover:find("start: label, address 0000h", 1, true), "K showed " .. tostring(hover))
  close_floats()
  -- gd and CTRL-] go to the definition on line 1; :tag finds it by name.
  for _, motion in ipairs({ "gd", "<C-]>" }) do
    vim.api.nvim_win_set_cursor(0, { 2, 14 })
    vim.api.nvim_feedkeys(keys(motion), "x", false)
    local at = vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 1 end, 20)
    check(at, motion .. " did not reach line 1")
  end
  vim.api.nvim_win_set_cursor(0, { 3, 0 })
  local tagged = pcall(vim.cmd, "tag start")
  check(tagged and vim.api.nvim_win_get_cursor(0)[1] == 1, ":tag start did not reach line 1")
  -- <leader>rn: the name comes from the prompt, as a user types it.
  vim.ui.input = function(_, on_confirm) on_confirm("begin") end
  vim.api.nvim_win_set_cursor(0, { 1, 1 })
  vim.api.nvim_feedkeys(keys("<Leader>rn"), "x", false)
  local renamed = vim.wait(5000, function()
    return vim.api.nvim_buf_get_lines(buffer, 0, 2, false)[2] == "        sjmp begin"
  end, 20)
  check(renamed and vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1] == "begin:  mov a,#5",
    "rename gave " .. table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, false), " | "))

  -- Once the server has assembled the renamed buffer (its hover knows begin),
  -- gr: the references in the quickfix list; ]d and [d: to the diagnostic
  -- on line 3 and back to it.
  local assembled = vim.wait(5000, function()
    local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = 1, character = 14 } }
    for _, reply in pairs(vim.lsp.buf_request_sync(buffer, "textDocument/hover", params, 1000) or {}) do
      local contents = reply.result and reply.result.contents
      if contents and contents.value and contents.value:find("begin: label", 1, true) then return true end
    end
    return false
  end, 50)
  check(assembled, "the renamed buffer was never assembled")
  vim.fn.setqflist({})
  vim.api.nvim_win_set_cursor(0, { 2, 14 })
  vim.api.nvim_feedkeys("gr", "x", false)
  local listed = vim.wait(5000, function() return #vim.fn.getqflist() == 2 end, 20)
  check(listed, "gr listed " .. #vim.fn.getqflist() .. " references")
  vim.cmd("silent! cclose")
  vim.api.nvim_set_current_buf(buffer)
  vim.api.nvim_win_set_cursor(0, { 1, 0 })
  vim.api.nvim_feedkeys("]d", "x", false)
  check(vim.api.nvim_win_get_cursor(0)[1] == 3, "]d went to line " .. vim.api.nvim_win_get_cursor(0)[1])
  close_floats()
  vim.api.nvim_win_set_cursor(0, { 3, 0 })
  vim.api.nvim_feedkeys("[d", "x", false)
  check(vim.api.nvim_win_get_cursor(0)[1] == 3, "[d went to line " .. vim.api.nvim_win_get_cursor(0)[1])
  close_floats()
  -- <leader>f: the buffer in columns.
  vim.api.nvim_feedkeys(keys("<Leader>f"), "x", false)
  local formatted = vim.wait(5000, function()
    return vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1] == "begin:  mov     a,#5"
  end, 20)
  check(formatted, "<leader>f gave " .. vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1])

  -- CTRL-X CTRL-O after "SETB T": the bits, in the case typed.
  vim.api.nvim_create_autocmd("CompleteChanged", {
    once = true,
    callback = function()
      local words = {}
      for _, item in ipairs(vim.fn.complete_info({ "items" }).items) do words[item.word] = true end
      check(words.TI and words.TR0 and not words.MOV, "completion after SETB T lacks TI or TR0 or has MOV")
      vim.schedule(function()
        vim.api.nvim_feedkeys(keys("<Esc>"), "n", false)
        vim.schedule(function() done(problems) end)
      end)
    end,
  })
  local finished = false
  vim.defer_fn(function()
    if finished then return end
    table.insert(problems, "CTRL-X CTRL-O gave no completion")
    done(problems)
  end, 10000)
  local inner = done
  done = function(list) finished = true inner(list) end
  vim.api.nvim_win_set_cursor(0, { 3, 14 })
  vim.api.nvim_feedkeys("A" .. keys("<C-x><C-o>"), "t", false)
end

return checks
