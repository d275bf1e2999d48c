// One source line to one statement: comment cut, label, keyword and operands
// found, labels and EQU names entered, the keyword's handler called.
#pragma once
#include <cstdint>

#include "lexicon/text_helpers.h"

// A statement handler: no arguments, works on `current_record` and the
// globals; what it returns is not used by the dispatcher.
using Handler = int (*)();

enum DispatchResult : int {
  DISPATCH_INSTRUCTION = 1,
  DISPATCH_DIRECTIVE = 2,
  DISPATCH_LABEL_ONLY = 3,
  DISPATCH_EMPTY = 4,
  DISPATCH_CONTROL = 5,
};

extern char operand1[TEXT_SIZE];
extern char operand2[TEXT_SIZE];
extern char operand3[TEXT_SIZE];
extern std::uint8_t operand_count;  // 0-3, or MORE_THAN_THREE_OPERANDS

// operand_count after a statement with a fourth operand: every handler takes
// it as too many operands, so the record carries TOO_MANY_OPERANDS.
constexpr std::uint8_t MORE_THAN_THREE_OPERANDS = 4;

// The separator sets of the statement tokenizer.
inline constexpr SeparatorSet FIRST_WORD_SEPARATORS(" ,:;\t\n");
inline constexpr SeparatorSet AFTER_LABEL_SEPARATORS(" ,;\t\n");
inline constexpr SeparatorSet EQU_TEXT_SEPARATORS("\n");
inline constexpr SeparatorSet OPERAND_SEPARATORS(",;\n");

// The passes: pass 1 enters the names, pass 2 only assembles again.
constexpr int PASS_ONE = 1;
constexpr int PASS_TWO = 2;

// Assembles one line (at most 255 characters) in PASS_ONE or PASS_TWO;
// returns a DispatchResult. Writes `current_record`, the symbol tables (pass
// 1 only), `error_count` and the operand globals.
int dispatch_statement(const char* line, int pass);

// The next word of the statement being dispatched: separators skipped, the one
// that ends the word overwritten with NUL. None at the end of the text. Valid
// only while dispatch_statement runs; db and dw continue it for their items.
char* next_statement_word(const SeparatorSet& separators);

// Splits the rest of the statement into operand1-3 (trimmed) and sets
// operand_count. Returns the count 0-3, or TOO_MANY_OPERANDS for a fourth
// piece, which also counts one error and sets MORE_THAN_THREE_OPERANDS.
int split_operands();

// ILLEGAL_LABEL when `word` may not be a label, else 0; drops one trailing colon.
int check_label(char* word);
