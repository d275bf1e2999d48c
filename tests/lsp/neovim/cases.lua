-- The cases run.lua drives Neovim through: each a set of files, the server's
-- options, and steps with what the editor must then show. Lines and columns
-- count from 1. Diagnostics are "line: message", the message exactly as
-- korvax's error file has it.
return {
  {
    name = "error inside an included file goes to that file",
    files = {
      ["main.asm"] = "        nop\n#include part.inc\nhere:   sjmp here\n",
      ["part.inc"] = "; a part\n        mov a\n        nop\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "2: in part.inc:2: Operand Expected" }, ["part.inc"] = { "2: Operand Expected" } } },
      -- The included file opened and mended in its buffer, never saved.
      { open = "part.inc" },
      { edit = "part.inc", line = 2, remove = 1, lines = { "        mov a,#1" } },
      { diagnostics = { ["main.asm"] = {}, ["part.inc"] = {} } },
    },
  },
  {
    name = "two messages on one statement",
    files = {
      ["main.asm"] = "        nop\n9lives  equ  5\n9lives  equ  6\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = {
        "2: Duplicate Label: 9lives, also defined at main.asm:3", "2: Illegal Label",
        "3: Duplicate Label: 9lives, also defined at main.asm:2", "3: Illegal Label",
      } } },
    },
  },
  {
    name = "forward reference fixed by an edit further down",
    files = {
      ["main.asm"] = "start:  ljmp later\n        nop\n        nop\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "1: Unresolved Operand(s): unknown later", "1: Unused Label: start is never used" } } },
      { edit = "main.asm", line = 4, lines = { "later:  sjmp start" } },
      { diagnostics = { ["main.asm"] = {} } },
      { hover = { "main.asm", 1, 16 }, has = { "later: label, address 0005h" } },
      { hover = { "main.asm", 1, 1 }, has = { "0000h: 02 00 05", "2 cycles" } },
    },
  },
  {
    name = "chip change changes an SFR hover and the diagnostics",
    init = { chip = "8032" },
    files = {
      ["main.asm"] = "        mov a,p4\n        mov a,acc\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "1: Unresolved Operand(s): unknown p4 (a name of the 80C535, not of the 8031/8032)" } } },
      { hover = { "main.asm", 1, 16 }, none = true },
      { hover = { "main.asm", 2, 16 }, has = { "acc: byte register E0h (8031/8032)" } },
      { settings = { chip = "80537" } },
      { diagnostics = { ["main.asm"] = {} } },
      { hover = { "main.asm", 1, 16 }, has = { "p4: byte register E8h (80C537)" } },
    },
  },
  {
    name = "project file sets the chip",
    files = {
      ["korvax.options"] = "; the board's chip\n-80535\n",
      ["main.asm"] = "        mov adcon,#0\n        setb eal\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = {} } },
      { hover = { "main.asm", 1, 14 }, has = { "adcon: byte register D8h (80C535)" } },
      { hover = { "main.asm", 2, 15 }, has = { "eal: bit AFh (80C535)" } },
    },
  },
  {
    name = "buffer never saved",
    files = {},
    steps = {
      { open = "new/draft.asm", text = "count   equ  3+4\nloop:   djnz r7,loop\n        mov a,#count\n        ajmp\n" },
      { diagnostics = { ["new/draft.asm"] = { "4: Operand Expected" } } },
      { hover = { "new/draft.asm", 3, 17 }, has = { "count equ 3+4 = 0007h" } },
      { hover = { "new/draft.asm", 2, 10 }, has = { "djnz", "Rn,rel", "D8-DF rel", "2 cycles" } },
      { definition = { "new/draft.asm", 2, 18 }, at = { "new/draft.asm:2:1" } },
    },
  },
  {
    name = "include of the main file",
    files = {
      ["main.asm"] = "        nop\n#include main.asm\n        nop\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "2: attempt to re-open main.asm" } } },
      { edit = "main.asm", line = 2, remove = 1, lines = { "        nop" } },
      { diagnostics = { ["main.asm"] = {} } },
    },
  },
  {
    name = "definitions, references and completion across includes",
    files = {
      ["main.asm"] = "#include defs.inc\nmain:   mov a,#limit\n        acall helper\n        sjmp main\n",
      ["defs.inc"] = "limit   equ  10\nhelper: ret\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = {} } },
      { definition = { "main.asm", 2, 18 }, at = { "defs.inc:1:1" } },
      { definition = { "main.asm", 3, 16 }, at = { "defs.inc:2:1" } },
      { references = { "main.asm", 3, 16 }, at = { "defs.inc:2:1", "main.asm:3:15" } },
      { hover = { "main.asm", 3, 16 }, has = { "helper: label, address 0000h" } },
      -- After a jump only what it takes: the names, no mnemonics.
      { completion = { "main.asm", 4, 14 }, has = { "main (0001h)", "limit (10 = 000Ah)" }, lacks = { "mov" } },
      { edit = "main.asm", line = 5, lines = { "        mov a,ac" } },
      { completion = { "main.asm", 5, 17 }, has = { "acc (E0h byte register)" }, lacks = { "mov" } },
    },
  },
  {
    name = "vectors, an EQU without a value, and the document's symbols",
    files = {
      ["main.asm"] = "vector  equ  timer0\nwidth   equ  nowhere+1\nstart:  ljmp timer0\nloop:   sjmp loop\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "3: Unused Label: start is never used" } } },
      { hover = { "main.asm", 3, 16 }, has = { "timer0: interrupt vector 000Bh (8031/8032)" } },
      { hover = { "main.asm", 1, 2 }, has = { "vector equ timer0 = 000Bh" } },
      { hover = { "main.asm", 2, 2 }, has = { "width equ nowhere+1 (no value)" } },
      { symbols = "main.asm", are = { "vector:1", "width:2", "start:3", "loop:4" } },
    },
  },
  {
    name = "two programs sharing an include keep their messages apart",
    files = {
      ["a.asm"] = "baud    equ  1\n#include uart.inc\n",
      ["b.asm"] = "#include uart.inc\n",
      ["uart.inc"] = "        mov a,#baud\n",
    },
    steps = {
      { open = "a.asm" },
      { open = "b.asm" },
      { open = "uart.inc" },
      { diagnostics = {
        ["a.asm"] = {},
        ["b.asm"] = { "1: in uart.inc:1: Unresolved Operand(s): unknown baud" },
        ["uart.inc"] = { "1: Unresolved Operand(s): unknown baud (in b.asm)" },
      } },
    },
  },
  {
    name = "an include changed on disk",
    files = {
      ["main.asm"] = "#include part.inc\n",
      ["part.inc"] = "        mov\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "1: in part.inc:1: Operand Expected" } } },
      { watched = "part.inc", text = "        nop\n" },
      { diagnostics = { ["main.asm"] = {} } },
    },
  },
  {
    name = "an include that never ends, and the edit made meanwhile",
    init = { timeout = 500 },
    files = { ["main.asm"] = "        nop\n#include never.inc\n        nop\n" },
    steps = {
      { fifo = "never.inc" },
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = {
        "2: Include Never Ends: never.inc is no regular file; the assembly was given up after 0.5 s",
      } } },
      { edit = "main.asm", line = 2, remove = 1, lines = { "        mov" } },
      { diagnostics = { ["main.asm"] = { "2: Operand Expected" } } },
      { edit = "main.asm", line = 2, remove = 1, lines = { "#include never.inc" } },
      { edit = "main.asm", line = 2, remove = 1, lines = { "        mov a" } },
      { diagnostics = { ["main.asm"] = { "2: Operand Expected" } } },
    },
  },
  {
    name = "rename across includes and formatting, applied by the client",
    files = {
      ["main.asm"] = "#include defs.inc\nmain: mov a,#limit ; load\n  acall helper\n        sjmp main\n",
      ["defs.inc"] = "limit   equ  10\nhelper: ret\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = {} } },
      { rename = { "main.asm", 3, 11 }, to = "worker", texts = {
        ["main.asm"] = "#include defs.inc\nmain: mov a,#limit ; load\n  acall worker\n        sjmp main",
        ["defs.inc"] = "limit   equ  10\nworker: ret",
      } },
      { format = "main.asm", text =
        "#include defs.inc\nmain:   mov     a,#limit        ; load\n        acall   worker\n        sjmp    main" },
    },
  },
  {
    name = "the other requests through the client",
    files = {
      ["main.asm"] = "; the loop\n; of the program\nstart:  mov r7,#10\nloop:   djnz r7,loop\n        ret\n",
    },
    steps = {
      { open = "main.asm" },
      { diagnostics = { ["main.asm"] = { "3: Unused Label: start is never used" } } },
      { request = "textDocument/foldingRange", file = "main.asm", is = "1-2 comment, 4-5 region",
        summary = function(result)
          local parts = {}
          for _, range in ipairs(result or {}) do
            table.insert(parts, (range.startLine + 1) .. "-" .. (range.endLine + 1) .. " " .. range.kind)
          end
          return table.concat(parts, ", ")
        end },
      { request = "textDocument/documentHighlight", file = "main.asm", at = { 4, 18 }, is = "4:1 write, 4:17 read",
        summary = function(result)
          local parts = {}
          for _, item in ipairs(result or {}) do
            table.insert(parts, (item.range.start.line + 1) .. ":" .. (item.range.start.character + 1) .. " " ..
              (item.kind == 3 and "write" or "read"))
          end
          return table.concat(parts, ", ")
        end },
      { request = "textDocument/signatureHelp", file = "main.asm", at = { 4, 16 },
        is = "djnz Rn,rel: 2 bytes, 2 cycles; code D8-DF rel | djnz direct,rel: 3 bytes, 2 cycles; code D5 dir rel",
        summary = function(result)
          local parts = {}
          for _, signature in ipairs(result and result.signatures or {}) do
            table.insert(parts, signature.label .. ": " .. signature.documentation)
          end
          table.sort(parts, function(a, b) return #a < #b end)
          return table.concat(parts, " | ")
        end },
      { request = "workspace/symbol", file = "main.asm", params = { query = "oo" }, is = "loop 0002h",
        summary = function(result)
          local parts = {}
          for _, symbol in ipairs(result or {}) do table.insert(parts, symbol.name .. " " .. symbol.containerName) end
          return table.concat(parts, ", ")
        end },
      { request = "textDocument/inlayHint", file = "main.asm",
        params = { range = { start = { line = 0, character = 0 }, ["end"] = { line = 5, character = 0 } } },
        is = "3 0000h, 4 0002h, 4 loop 2 cycles a pass, 5 0004h",
        summary = function(result)
          local parts = {}
          for _, hint in ipairs(result or {}) do table.insert(parts, (hint.position.line + 1) .. " " .. hint.label) end
          return table.concat(parts, ", ")
        end },
      { request = "textDocument/codeLens", file = "main.asm", is = "3 5 cycles to ret, 4 4 cycles to ret",
        summary = function(result)
          local parts = {}
          for _, lens in ipairs(result or {}) do
            table.insert(parts, (lens.range.start.line + 1) .. " " .. lens.command.title)
          end
          return table.concat(parts, ", ")
        end },
      -- The first tokens: the comment lines, then start (a label, declared) and mov.
      { request = "textDocument/semanticTokens/full", file = "main.asm", is = "0 0 10 comment, 1 0 16 comment, 1 0 5 function, 0 8 3 keyword",
        summary = function(result)
          local types = { "keyword", "macro", "function", "variable", "property", "enumMember", "event", "parameter",
            "number", "string", "comment" }
          local parts = {}
          local data = result and result.data or {}
          for i = 1, math.min(#data, 20), 5 do
            table.insert(parts, data[i] .. " " .. data[i + 1] .. " " .. data[i + 2] .. " " .. types[data[i + 3] + 1])
          end
          return table.concat(parts, ", ")
        end },
    },
  },
  {
    name = "quick fixes",
    files = {
      ["main.asm"] = "start:  sjmp far\n        org 200h\nfar:    mov a,p4\n        sjmp start\n",
    },
    steps = {
      { open = "main.asm" },
      { request = "textDocument/codeAction", file = "main.asm",
        params = { range = { start = { line = 0, character = 0 }, ["end"] = { line = 3, character = 0 } },
          context = { diagnostics = {
            { range = { start = { line = 0, character = 8 }, ["end"] = { line = 0, character = 16 } },
              message = "Attempt to Branch Out of Bounds" },
            { range = { start = { line = 2, character = 8 }, ["end"] = { line = 2, character = 16 } },
              message = "Unresolved Operand(s): unknown p4" },
          } } },
        is = "Use ljmp, which reaches every address | Define p4 as on the 80C535 (0E8h)",
        summary = function(result)
          local parts = {}
          for _, action in ipairs(result or {}) do table.insert(parts, action.title) end
          return table.concat(parts, " | ")
        end },
    },
  },
}
