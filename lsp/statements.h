// A source line read as the assembler's dispatcher reads it, for the
// features that look at the texts: the statement part before the comment,
// its first words, the name a line defines, the words that may be names,
// and the program's symbols looked up as the evaluator looks them up.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/assembly.h"

class SfrTable;

namespace lsp {

// The chips as AssemblyResult::chip counts them.
constexpr int CHIP_COUNT = 3;
const SfrTable& chip_table(int chip);
// "8031/8032", "80C535", "80C537".
const char* chip_title(int chip);

// A half-open byte range within a line.
struct WordRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

inline bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}
std::string folded(std::string_view text);
// "0A5h" with `digits` hex digits.
std::string hex(unsigned value, int digits);

// Everything before the first ";", as the dispatcher cuts it.
std::string_view code_part(std::string_view line);
std::string_view text_of(std::string_view line, WordRange range);

// The first word of a statement as the dispatcher finds it, and the word
// after it; empty ranges when missing.
struct StatementWords {
  WordRange first;
  WordRange second;
};
StatementWords statement_words(std::string_view line);

// A mnemonic, a directive, or "#" and a control.
bool is_keyword(std::string_view word);
// A word no label may be: a keyword, an operand word (a, r0, @r0, dptr ...),
// a function word (low, high).
bool is_reserved(std::string_view word);
// An operand word, a function word or a register name (the reserved words
// that are no keyword).
bool is_operand_word(std::string_view word);

// The name a line defines: its first word when that is no keyword, with the
// kind of definition (an EQU name when "equ" follows).
struct Definition {
  WordRange name;
  bool equate = false;
};
std::optional<Definition> definition_on(std::string_view line);

// The mnemonic or directive of a statement and its word; none for a line
// without one.
struct Keyword {
  std::string word;  // lower case
  WordRange range;
  bool mnemonic = false;
  std::int16_t position = -1;  // in mnemonic_table or directive_table
};
std::optional<Keyword> keyword_of(std::string_view line);
// The same from the line's words, found before.
std::optional<Keyword> keyword_of(std::string_view line, const StatementWords& words);
std::optional<Definition> definition_on(std::string_view line, const StatementWords& words);

// The file name of an #include line, as the control reads it; none for
// another line.
std::optional<std::string> include_name(std::string_view line);

// The end of the string or character constant that opens at `at` of `code`.
std::size_t quote_end(std::string_view code, std::size_t at);

// The words of a line that may be names: label-character runs outside the
// comment, strings and character constants, not starting with a digit.
std::vector<WordRange> name_words(std::string_view line);
// The same words handed to `visit(WordRange)` one by one, without a list.
template <typename Visit>
void for_each_name_word(std::string_view line, Visit visit) {
  std::string_view code = code_part(line);
  std::size_t at = 0;
  while (at < code.size()) {
    char c = code[at];
    if (c == '\'' || c == '"') {
      at = quote_end(code, at);
      continue;
    }
    if (!is_label_character(c)) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < code.size() && is_label_character(code[end])) ++end;
    if (!(c >= '0' && c <= '9')) visit(WordRange{at, end});
    at = end;
  }
}
// True when byte `column` of the line lies in a string or a character
// constant.
bool in_quotes(std::string_view line, std::size_t column);

bool same_name(std::string_view word, const std::string& name, bool case_sensitive);
// The symbol a word names, EQU names first as the evaluator tries them.
const Symbol* find_symbol(const AssemblyResult* result, std::string_view word);

// The symbols by name as the evaluator finds them (EQU names first), one
// look-up per word.
class SymbolIndex {
 public:
  explicit SymbolIndex(const AssemblyResult* result);
  [[nodiscard]] const Symbol* find(std::string_view word) const;
  // Also a name the evaluator never reads (one that starts with a digit,
  // which the tables hold all the same).
  [[nodiscard]] const Symbol* find_held(std::string_view word) const;

 private:
  [[nodiscard]] std::string key(std::string_view name) const;
  // The slot of a key: where it is, or the empty slot where it would go.
  [[nodiscard]] std::size_t slot_of(std::string_view key) const;
  const AssemblyResult* result_;
  std::vector<std::string> keys_;  // each symbol's name as looked up
  // An open-addressed table by the keys' hashes: each slot the place of the
  // symbol a key finds, plus one; 0 for an empty slot.
  std::vector<std::uint32_t> slots_;
  // By a key's first character (7 bits), a bit for each length below 64.
  std::uint64_t starts_[128] = {};
};

// The operands of a statement after its mnemonic or directive (at `after`),
// split at every comma as the dispatcher splits them, each trimmed of
// blanks, with its place in the line.
struct Operand {
  std::string text;
  WordRange range;
};
std::vector<Operand> operands_after(std::string_view line, std::size_t after);

}  // namespace lsp
