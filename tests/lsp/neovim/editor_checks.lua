-- What a user does in a korvax buffer once the set-up has attached the
-- server, through the set-up's own mappings and options: K, gd, CTRL-] (the
-- tagfunc), :tag, <leader>rn, the references key (gr before Neovim 0.11,
-- Neovim's own grr from 0.11 on), ]d, [d, gqq (the formatexpr), <leader>f
-- and, last, CTRL-X CTRL-O (the omnifunc) in Insert mode, which ends the
-- run. Keys are pressed as typed: one that waits 'timeoutlen' for a longer
-- mapping fails, and so does anything Neovim printed meanwhile (an error, a
-- deprecation). Shared by the contrib set-up's test and the test of the
-- README's set-up, on Neovim 0.7 and later.
--
-- checks.run(path, done, set_filetype): `path` is a file the caller wrote
--   with checks.SOURCE, given the korvax filetype by the editor's detection
--   or, with set_filetype, by the call; done(problems) is called with the
--   list of failures.
-- checks.finish(problems, passed): reports, stops the servers and quits.
local checks = {}

checks.SOURCE = "start:  mov a,#5\n        sjmp start\n        SETB T\n"

local function keys(text) return vim.api.nvim_replace_termcodes(text, true, false, true) end

-- Neovim 0.11 has grr for references, and its other gr- keys: the set-up
-- leaves gr to them.
local OWN_REFERENCES = vim.fn.has("nvim-0.11") == 1

-- The servers attached to a buffer, or all of them: get_clients() since 0.10.
function checks.clients(buffer)
  if vim.lsp.get_clients then return vim.lsp.get_clients({ bufnr = buffer }) end
  return vim.tbl_values(buffer and vim.lsp.buf_get_clients(buffer) or vim.lsp.get_active_clients())
end

-- Whatever Neovim printed since the start, as :messages keeps it: a run
-- that works prints nothing (a failed request, a deprecated call or "No more
-- valid diagnostics" would be there).
local function messages()
  return vim.split(vim.fn.execute("messages"), "\n", { trimempty = true })
end

-- Keys pressed as typed in Normal mode ("!": the keys are not ended by
-- the end of the typeahead), so that a key shadowed by a longer mapping
-- waits for 'timeoutlen' as it does for a user.
local TIMEOUT_MS = 4000
local uv = vim.uv or vim.loop
local function press(text, check)
  vim.o.timeoutlen = TIMEOUT_MS
  local started = uv.hrtime()
  vim.api.nvim_feedkeys(keys(text), "tx!", false)
  local waited = (uv.hrtime() - started) / 1e6
  check(waited < TIMEOUT_MS, text .. " waited " .. math.floor(waited) .. " ms for a longer mapping")
end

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
  local finished = false
  local function finish()
    if finished then return end
    finished = true
    for _, line in ipairs(messages()) do table.insert(problems, "Neovim printed: " .. line) end
    done(problems)
  end
  local function check(ok, what) if not ok then table.insert(problems, what) end end
  vim.cmd("edit " .. vim.fn.fnameescape(path))
  if set_filetype then vim.bo.filetype = "korvax" end
  local buffer = vim.api.nvim_get_current_buf()
  check(vim.bo.filetype == "korvax", "filetype " .. vim.bo.filetype)
  local attached = vim.wait(10000, function()
    local clients = checks.clients(buffer)
    return #clients > 0 and clients[1].initialized and #vim.diagnostic.get(buffer) > 0
  end, 20)
  check(attached, "no server attached, or no diagnostics")
  if not attached then return finish() end
  check(vim.bo.omnifunc == "v:lua.vim.lsp.omnifunc", "omnifunc " .. vim.bo.omnifunc)
  check(vim.bo.tagfunc == "v:lua.vim.lsp.tagfunc", "tagfunc " .. vim.bo.tagfunc)
  check(vim.bo.formatexpr:find("formatexpr", 1, true) ~= nil, "formatexpr " .. vim.bo.formatexpr)
  for _, lhs in ipairs({ "K", "gd", "gr", "<Leader>rn", "[d", "]d", "<Leader>f" }) do
    local mapped = vim.fn.maparg(lhs, "n", false, true).buffer == 1
    if lhs == "gr" and OWN_REFERENCES then
      check(not mapped, "gr is a buffer mapping, in the way of Neovim's grr, grn and gra")
    else
      check(mapped, lhs .. " is no buffer mapping")
    end
  end

  -- K: the hover of the label under the cursor in a float.
  vim.api.nvim_win_set_cursor(0, { 2, 14 })
  press("K", check)
  local hover
  vim.wait(5000, function() hover = float_text() return hover ~= nil end, 20)
  check(hover and hover:find("start: label, address 0000h", 1, true), "K showed " .. tostring(hover))
  close_floats()
  -- gd and CTRL-] go to the definition on line 1; :tag finds it by name.
  for _, motion in ipairs({ "gd", "<C-]>" }) do
    vim.api.nvim_win_set_cursor(0, { 2, 14 })
    press(motion, check)
    local at = vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 1 end, 20)
    check(at, motion .. " did not reach line 1")
  end
  vim.api.nvim_win_set_cursor(0, { 3, 0 })
  local tagged = pcall(vim.cmd, "tag start")
  check(tagged and vim.api.nvim_win_get_cursor(0)[1] == 1, ":tag start did not reach line 1")
  -- <leader>rn: the name comes from the prompt, as a user types it.
  vim.ui.input = function(_, on_confirm) on_confirm("begin") end
  vim.api.nvim_win_set_cursor(0, { 1, 1 })
  press("<Leader>rn", check)
  local renamed = vim.wait(5000, function()
    return vim.api.nvim_buf_get_lines(buffer, 0, 2, false)[2] == "        sjmp begin"
  end, 20)
  check(renamed and vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1] == "begin:  mov a,#5",
    "rename gave " .. table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, false), " | "))

  -- Once the server has assembled the renamed buffer (its hover knows begin),
  -- gr or grr: the references in the quickfix list; ]d and [d: to the
  -- diagnostic on line 3, from line 1 and from itself around the end, with
  -- its message in a float.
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
  local references = OWN_REFERENCES and "grr" or "gr"
  press(references, check)
  local listed = vim.wait(5000, function() return #vim.fn.getqflist() == 2 end, 20)
  check(listed, references .. " listed " .. #vim.fn.getqflist() .. " references")
  vim.cmd("silent! cclose")
  vim.api.nvim_set_current_buf(buffer)
  local message = (vim.diagnostic.get(buffer, { lnum = 2 })[1] or {}).message
  for _, jump in ipairs({ { "]d", 1 }, { "[d", 3 } }) do
    vim.api.nvim_win_set_cursor(0, { jump[2], 0 })
    press(jump[1], check)
    local shown
    vim.wait(2000, function() shown = float_text() return shown ~= nil end, 20)
    local line = vim.api.nvim_win_get_cursor(0)[1]
    check(line == 3 and message and shown and shown:find(message, 1, true),
      jump[1] .. " went to line " .. line .. " showing " .. tostring(shown))
    close_floats()
  end
  -- gqq (the formatexpr): line 2 alone in columns; <leader>f: the buffer.
  vim.api.nvim_win_set_cursor(0, { 2, 0 })
  press("gqq", check)
  local lines = vim.wait(5000, function()
    return vim.api.nvim_buf_get_lines(buffer, 1, 2, false)[1] == "        sjmp    begin"
  end, 20) and vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1] == "begin:  mov a,#5"
  check(lines, "gqq gave " .. table.concat(vim.api.nvim_buf_get_lines(buffer, 0, 2, false), " | "))
  press("<Leader>f", check)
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
        vim.schedule(finish)
      end)
    end,
  })
  vim.defer_fn(function()
    if not finished then table.insert(problems, "CTRL-X CTRL-O gave no completion") end
    finish()
  end, 10000)
  vim.api.nvim_win_set_cursor(0, { 3, 14 })
  vim.api.nvim_feedkeys("A" .. keys("<C-x><C-o>"), "t", false)
end

-- The end of a run: the problems or `passed` on standard output, the
-- servers stopped (client:stop() since 0.11), and Neovim ended with a status.
function checks.finish(problems, passed)
  for _, problem in ipairs(problems) do io.stdout:write("FAIL " .. problem .. "\n") end
  if #problems == 0 then io.stdout:write(passed .. "\n") end
  for _, client in ipairs(checks.clients()) do
    if OWN_REFERENCES then client:stop() else vim.lsp.stop_client(client.id) end
  end
  vim.wait(5000, function() return #checks.clients() == 0 end, 20)
  vim.cmd(#problems == 0 and "qall!" or "cquit 1")
end

return checks
