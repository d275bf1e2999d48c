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
}
