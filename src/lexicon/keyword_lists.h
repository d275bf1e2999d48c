// The three vocabularies of the source language. A word's position is also the
// slot of its handler in the handler table of the same order.
#pragma once
#include "lexicon/keyword_table.h"

extern const KeywordTable mnemonic_table;   // 44 instruction mnemonics
extern const KeywordTable directive_table;  // db, dw, equ, org
extern const KeywordTable control_table;    // the words after "#"

// Positions in directive_table and control_table, named for the code that
// tests them.
enum DirectiveWord : std::int16_t { DIRECTIVE_DB, DIRECTIVE_DW, DIRECTIVE_EQU, DIRECTIVE_ORG };
