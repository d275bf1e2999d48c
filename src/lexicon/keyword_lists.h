// The three vocabularies of the source language. A word's position is also the
// slot of its handler in the handler table of the same order.
#pragma once
#include "lexicon/keyword_table.h"

// The words of each table, which its handler table has as many slots for.
constexpr std::int16_t MNEMONIC_COUNT = 44;
constexpr std::int16_t DIRECTIVE_COUNT = 4;
constexpr std::int16_t CONTROL_COUNT = 6;

extern const KeywordTable mnemonic_table;   // the instruction mnemonics
extern const KeywordTable directive_table;  // db, dw, equ, org
extern const KeywordTable control_table;    // the words after "#"

// Positions in directive_table and control_table, named for the code that
// tests them.
enum DirectiveWord : std::int16_t { DIRECTIVE_DB, DIRECTIVE_DW, DIRECTIVE_EQU, DIRECTIVE_ORG };
