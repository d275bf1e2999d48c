-- Runs the table of cases in cases.lua against korvax-lsp through Neovim's
-- own LSP client, headless. Each case writes its files into a fresh folder,
-- starts a server for that folder, and walks its steps: opening files
-- (saved or never saved), editing buffers, changing the configuration, and
-- waiting for the diagnostics, hovers, definitions and completions it
-- expects. Ends Neovim with status 0 when every case passed.
--
-- Environment: KORVAX_LSP (the server), KORVAX_NVIM_CASES (the table),
-- KORVAX_NVIM_SCRATCH (a folder it may empty and fill).

local server = assert(os.getenv("KORVAX_LSP"), "KORVAX_LSP not set")
local cases = dofile(assert(os.getenv("KORVAX_NVIM_CASES"), "KORVAX_NVIM_CASES not set"))
local scratch = assert(os.getenv("KORVAX_NVIM_SCRATCH"), "KORVAX_NVIM_SCRATCH not set")
local WAIT_MS = 10000

local failures = {}
-- The files the server has published diagnostics for since the last step
-- that changed anything, by URI: a diagnostics step waits for these, so an
-- expected empty list is never met by the silence before the first answer.
local fresh = {}
local function on_publish(err, result, ctx, config)
  fresh[result.uri] = true
  return vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
end
local passed = 0

local function write_file(path, text)
  vim.fn.mkdir(vim.fn.fnamemodify(path, ":h"), "p")
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end

local function lines_of(text)
  local lines = vim.split(text, "\n", true)
  if lines[#lines] == "" then table.remove(lines) end
  return lines
end

local function buffer_of(root, name)
  return vim.fn.bufnr(root .. "/" .. name, true)
end

-- The diagnostics Neovim holds for a file, as "line: message" strings in
-- line order (lines counted from 1).
local function diagnostics_of(root, name)
  local found = {}
  local items = vim.diagnostic.get(buffer_of(root, name))
  table.sort(items, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.message < b.message
  end)
  for _, item in ipairs(items) do table.insert(found, (item.lnum + 1) .. ": " .. item.message) end
  return found
end

local function same_list(a, b)
  if #a ~= #b then return false end
  for i = 1, #a do
    if a[i] ~= b[i] then return false end
  end
  return true
end

local function sorted(list)
  local copy = vim.deepcopy(list)
  table.sort(copy)
  return copy
end

-- Waits until `check` returns true, trying again every 50 ms; on a timeout,
-- `check` has left the last thing it saw in the returned message. A plain
-- loop rather than a condition of vim.wait, since checks send requests.
local function wait_for(check)
  local deadline = vim.loop.now() + WAIT_MS
  local seen
  repeat
    local done, what = check()
    if done then return true end
    seen = what
    vim.wait(50)
    vim.loop.update_time()
  until vim.loop.now() > deadline
  return false, seen
end

local function position_params(root, at)
  return {
    textDocument = { uri = vim.uri_from_fname(root .. "/" .. at[1]) },
    position = { line = at[2] - 1, character = at[3] - 1 },
  }
end

local function request(client, root, method, params, at)
  local reply = client.request_sync(method, params, WAIT_MS, buffer_of(root, at[1]))
  if not reply or reply.err then return nil end
  return reply.result
end

local function hover_text(result)
  if not result or not result.contents then return "" end
  local contents = result.contents
  if type(contents) == "string" then return contents end
  return contents.value or ""
end

local function locations_text(root, result)
  local found = {}
  for _, location in ipairs(result or {}) do
    local path = vim.uri_to_fname(location.uri)
    local name = path:sub(#root + 2)
    table.insert(found, name .. ":" .. (location.range.start.line + 1) .. ":" .. (location.range.start.character + 1))
  end
  return sorted(found)
end

local steps = {}

-- { open = "main.asm" } opens a file written by the case; with `text` the
-- buffer gets that text and is never saved (no file on disk).
function steps.open(client, root, step)
  vim.cmd("edit " .. vim.fn.fnameescape(root .. "/" .. step.open))
  local buffer = vim.api.nvim_get_current_buf()
  if step.text then vim.api.nvim_buf_set_lines(buffer, 0, -1, false, lines_of(step.text)) end
  vim.lsp.buf_attach_client(buffer, client.id)
  return true
end

-- { edit = "main.asm", line = 3, lines = { "..." }, remove = 0 }: puts
-- `lines` before line `line` (past the end: appends), first removing
-- `remove` lines there.
function steps.edit(_, root, step)
  local buffer = buffer_of(root, step.edit)
  local first = step.line - 1
  if first > vim.api.nvim_buf_line_count(buffer) then first = vim.api.nvim_buf_line_count(buffer) end
  vim.api.nvim_buf_set_lines(buffer, first, first + (step.remove or 0), false, step.lines)
  return true
end

-- { save = "main.asm" }
function steps.save(_, root, step)
  vim.api.nvim_buf_call(buffer_of(root, step.save), function() vim.cmd("silent write") end)
  return true
end

-- { settings = { chip = "80537" } }: a configuration change from the client.
function steps.settings(client, _, step)
  client.notify("workspace/didChangeConfiguration", { settings = { korvax = step.settings } })
  return true
end

-- { diagnostics = { ["main.asm"] = { "3: Illegal Label" } } }: every file
-- named holds exactly these, in line order.
function steps.diagnostics(_, root, step)
  return wait_for(function()
    for name, expected in pairs(step.diagnostics) do
      if not fresh[vim.uri_from_fname(root .. "/" .. name)] then return false, name .. " has heard nothing" end
      local found = diagnostics_of(root, name)
      if not same_list(found, expected) then
        return false, name .. " has {" .. table.concat(found, " | ") .. "}"
      end
    end
    return true
  end)
end

-- { hover = { "main.asm", line, column }, has = { "text", ... } } or
-- lacks = { ... }; `none = true` for no hover at all.
function steps.hover(client, root, step)
  return wait_for(function()
    local result = request(client, root, "textDocument/hover", position_params(root, step.hover), step.hover)
    local text = hover_text(result)
    if step.none then return result == nil, text end
    for _, part in ipairs(step.has or {}) do
      if not text:find(part, 1, true) then return false, text end
    end
    for _, part in ipairs(step.lacks or {}) do
      if text:find(part, 1, true) then return false, text end
    end
    return true
  end)
end

-- { definition = { "main.asm", line, column }, at = { "part.inc:2:1" } }
-- and the same for references (the declaration included).
local function locations_step(method, key)
  return function(client, root, step)
    return wait_for(function()
      local params = position_params(root, step[key])
      if key == "references" then params.context = { includeDeclaration = true } end
      local result = request(client, root, method, params, step[key])
      if result and result.uri then result = { result } end
      local found = locations_text(root, result)
      return same_list(found, sorted(step.at)), table.concat(found, " ")
    end)
  end
end
steps.definition = locations_step("textDocument/definition", "definition")
steps.references = locations_step("textDocument/references", "references")

-- { completion = { "main.asm", line, column }, has = { "label (detail)" },
-- lacks = { "label" } }: a wanted item with its detail in parentheses.
function steps.completion(client, root, step)
  return wait_for(function()
    local result = request(client, root, "textDocument/completion", position_params(root, step.completion),
      step.completion)
    local items = result and (result.items or result) or {}
    local labels, details = {}, {}
    for _, item in ipairs(items) do
      labels[item.label] = true
      details[item.label .. " (" .. (item.detail or "") .. ")"] = true
    end
    for _, wanted in ipairs(step.has or {}) do
      if not details[wanted] then return false, "missing " .. wanted .. " among " .. #items end
    end
    for _, unwanted in ipairs(step.lacks or {}) do
      if labels[unwanted] then return false, "has " .. unwanted end
    end
    return true
  end)
end

-- { symbols = "main.asm", are = { "start:3", ... } }: the document's
-- symbols as name:line, in the server's order.
function steps.symbols(client, root, step)
  return wait_for(function()
    local params = { textDocument = { uri = vim.uri_from_fname(root .. "/" .. step.symbols) } }
    local result = request(client, root, "textDocument/documentSymbol", params, { step.symbols })
    local found = {}
    for _, symbol in ipairs(result or {}) do
      local range = symbol.range or symbol.location.range
      table.insert(found, symbol.name .. ":" .. (range.start.line + 1))
    end
    return same_list(found, step.are), table.concat(found, " ")
  end)
end

-- { watched = "part.inc", text = "..." }: the file changed on disk, and the
-- client's file watcher says so.
function steps.watched(client, root, step)
  write_file(root .. "/" .. step.watched, step.text)
  client.notify("workspace/didChangeWatchedFiles",
    { changes = { { uri = vim.uri_from_fname(root .. "/" .. step.watched), type = 2 } } })
  return true
end

-- { fifo = "never.inc" }: a FIFO that no one writes to.
function steps.fifo(_, root, step)
  vim.fn.system({ "mkfifo", root .. "/" .. step.fifo })
  return vim.v.shell_error == 0, "mkfifo failed"
end

local function buffer_lines(root, name)
  return table.concat(vim.api.nvim_buf_get_lines(buffer_of(root, name), 0, -1, false), "\n")
end

-- { rename = { "main.asm", line, column }, to = "name", texts = { ["main.asm"] = "..." } }:
-- the client applies the server's edit; the buffers then hold these texts.
function steps.rename(client, root, step)
  local params = position_params(root, step.rename)
  params.newName = step.to
  local result = request(client, root, "textDocument/rename", params, step.rename)
  if not result then return false, "no edit" end
  vim.lsp.util.apply_workspace_edit(result, "utf-16")
  for name, text in pairs(step.texts) do
    local found = buffer_lines(root, name)
    if found ~= text then return false, name .. ": " .. found end
  end
  return true
end

-- { format = "main.asm", text = "..." }: the buffer after the client has
-- applied the server's formatting.
function steps.format(client, root, step)
  local buffer = buffer_of(root, step.format)
  local params = { textDocument = { uri = vim.uri_from_fname(root .. "/" .. step.format) },
    options = { tabSize = 8, insertSpaces = true } }
  local result = request(client, root, "textDocument/formatting", params, { step.format })
  if not result then return false, "no edits" end
  vim.lsp.util.apply_text_edits(result, buffer, "utf-16")
  local found = buffer_lines(root, step.format)
  return found == step.text, found
end

-- { request = "textDocument/foldingRange", file = "main.asm", at = { line, column },
-- params = { ... }, summary = function(result) return text end, is = "..." }: any
-- request, its answer summed up by the case.
function steps.request(client, root, step)
  return wait_for(function()
    local params = vim.tbl_extend("force",
      { textDocument = { uri = vim.uri_from_fname(root .. "/" .. step.file) } }, step.params or {})
    if step.at then params.position = { line = step.at[1] - 1, character = step.at[2] - 1 } end
    if step.request == "workspace/symbol" then params.textDocument = nil end
    local found = step.summary(request(client, root, step.request, params, { step.file }))
    return found == step.is, found
  end)
end

local function describe(step)
  for key, value in pairs(step) do
    if steps[key] then return key .. " " .. vim.inspect(value, { newline = " ", indent = "" }) end
  end
  return vim.inspect(step)
end

local function run_case(case)
  local root = scratch .. "/" .. case.name:gsub("[^%w]", "_")
  vim.fn.delete(root, "rf")
  vim.fn.mkdir(root, "p")
  for name, text in pairs(case.files or {}) do write_file(root .. "/" .. name, text) end

  local exit_code
  local client_id = vim.lsp.start_client({
    name = "korvax",
    cmd = { server },
    root_dir = root,
    init_options = case.init or vim.empty_dict(),
    on_exit = function(code) exit_code = code end,
    handlers = { ["textDocument/publishDiagnostics"] = on_publish },
  })
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client then
    table.insert(failures, case.name .. ": the server did not start")
    return
  end
  local ok = wait_for(function() return client.initialized end)
  if not ok then table.insert(failures, case.name .. ": the server did not answer initialize") end
  for index, step in ipairs(case.steps) do
    if not ok then break end
    for key in pairs(step) do
      if steps[key] then
        local seen
        if key ~= "diagnostics" and key ~= "hover" and key ~= "definition" and key ~= "references" and
          key ~= "completion" and key ~= "symbols" and key ~= "request" then
          fresh = {}
        end
        if os.getenv("KORVAX_NVIM_TRACE") then io.stderr:write(case.name .. ": " .. describe(step) .. "\n") end
        ok, seen = steps[key](client, root, step)
        if not ok then
          local failure = (string.format("%s: step %d (%s) failed; saw: %s", case.name, index, describe(step),
            tostring(seen)))
          table.insert(failures, failure)
          if os.getenv("KORVAX_NVIM_TRACE") then io.stderr:write("FAIL " .. failure .. "\n") end
        end
        break
      end
    end
  end

  vim.lsp.stop_client(client_id)
  if not vim.wait(WAIT_MS, function() return exit_code ~= nil end, 20) then
    table.insert(failures, case.name .. ": the server did not exit after shutdown")
  elseif exit_code ~= 0 then
    table.insert(failures, case.name .. ": the server ended with status " .. exit_code)
  end
  vim.cmd("silent! %bwipeout!")
  if ok then passed = passed + 1 end
end

local only = os.getenv("KORVAX_NVIM_ONLY")
local ran_cases = 0
for _, case in ipairs(cases) do
  if only and not case.name:find(only, 1, true) then goto next end
  ran_cases = ran_cases + 1
  local ran, problem = pcall(run_case, case)
  if not ran then table.insert(failures, case.name .. ": " .. tostring(problem)) end
  ::next::
end

io.stdout:write(string.format("%d of %d cases passed\n", passed, #cases))
for _, failure in ipairs(failures) do io.stdout:write("FAIL " .. failure .. "\n") end
-- A case that fell short without naming a failure still fails the run.
vim.cmd((#failures == 0 and passed == ran_cases) and "qall!" or "cquit 1")
