/*
 * Takes one line of assembler source apart and finds the symbols its words name. The comment is
 * cut off first, then statement_words marks the first two words, and definition_on and keyword_of
 * decide from those ranges what the line defines or does. Callers that need both can split once
 * and pass the same StatementWords to each. Ranges are offsets into the whole line, so they stay
 * usable after the cut. Names are resolved against an AssemblyResult, either by the plain scan in
 * find_symbol or through the hash table of SymbolIndex, and both prefer an EQU name to a label.
 */
#include "lsp/statements.h"

#include <cstdio>

#include "encoding/operand_forms.h"
#include "lexicon/keyword_lists.h"
#include "lexicon/sfr_tables.h"
#include "lexicon/text_helpers.h"
#include "passes/dispatcher.h"
#include "symbols/evaluator.h"

namespace lsp {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// When only separators are left, both ends equal the size of the code, so the caller gets an empty
// range, not an error.
WordRange next_word(std::string_view code, std::size_t from, const SeparatorSet& separators) {
  std::size_t start = from;
  while (start < code.size() && separators.has(code[start])) ++start;
  std::size_t end = start;
  while (end < code.size() && !separators.has(code[end])) ++end;
  return {start, end};
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The offset must be that of the opening quote. Returns the offset just past the closing one, or
// the end of the code if the string is not closed. A backslash hides the next character in double
// quotes only: "a\"b" from 0 gives 6.
std::size_t quote_end(std::string_view code, std::size_t at) {
  char quote = code[at];
  std::size_t i = at + 1;
  while (i < code.size() && code[i] != quote) i += quote == '"' && code[i] == '\\' ? 2 : 1;
  // A backslash as the last character moves the index one past the end, so the result is clamped
  // here.
  return i < code.size() ? i + 1 : code.size();
}

// Numbers other than 1 and 2 fall back to the 8032 table; chip_title must keep the same order and
// the same fallback.
const SfrTable& chip_table(int chip) {
  return chip == 1 ? sfr_table_80535() : chip == 2 ? sfr_table_80537() : sfr_table_8032();
}

const char* chip_title(int chip) {
  static constexpr const char* TITLES[CHIP_COUNT] = {"8031/8032", "80C535", "80C537"};
  return TITLES[chip >= 0 && chip < CHIP_COUNT ? chip : 0];
}

std::string folded(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = folded(c);
  return result;
}

// The digits are a minimum width: 1F with four digits gives 001Fh, and a longer value is not cut
// to fit.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

std::string_view code_part(std::string_view line) {
  std::size_t semicolon = line.find(';');
  return semicolon == std::string_view::npos ? line : line.substr(0, semicolon);
}

std::string_view text_of(std::string_view line, WordRange range) {
  return line.substr(range.start, range.end - range.start);
}

StatementWords statement_words(std::string_view line) {
  std::string_view code = code_part(line);
  StatementWords words;
  words.first = next_word(code, 0, FIRST_WORD_SEPARATORS);
  // The search starts one past the separator that ended the first word, so that character cannot
  // become part of the second word even if the second set lacks it.
  words.second =
      next_word(code, words.first.end < code.size() ? words.first.end + 1 : code.size(), AFTER_LABEL_SEPARATORS);
  return words;
}

bool is_keyword(std::string_view word) {
  std::string text(word);
  if (!text.empty() && text[0] == '#') return control_table.lookup(text.c_str() + 1) >= 0;
  return mnemonic_table.lookup(text.c_str()) >= 0 || directive_table.lookup(text.c_str()) >= 0;
}

bool is_operand_word(std::string_view word) {
  std::string text = folded(word);
  if (operand_word(text.c_str()) != WORD_NONE || text == FUNCTION_LOW || text == FUNCTION_HIGH) return true;
  return text.size() == 2 && text[0] == 'r' && text[1] >= '0' && text[1] <= '7';
}

bool is_reserved(std::string_view word) { return is_keyword(word) || is_operand_word(word); }

std::optional<Definition> definition_on(std::string_view line) { return definition_on(line, statement_words(line)); }

std::optional<Definition> definition_on(std::string_view line, const StatementWords& words) {
  std::string_view first = text_of(line, words.first);
  if (first.empty()) return std::nullopt;
  // A word with a leading # is looked up among the controls only, without the #. The length is
  // passed because a view into the line has no terminating zero.
  if (first[0] == '#' ? control_table.lookup(first.data() + 1, first.size() - 1) >= 0
                      : mnemonic_table.lookup(first.data(), first.size()) >= 0 ||
                            directive_table.lookup(first.data(), first.size()) >= 0)
    return std::nullopt;
  Definition definition{words.first, false};
  std::string_view second = text_of(line, words.second);
  definition.equate = !second.empty() && directive_table.lookup(second.data(), second.size()) == DIRECTIVE_EQU;
  return definition;
}

std::optional<Keyword> keyword_of(std::string_view line) { return keyword_of(line, statement_words(line)); }

std::optional<Keyword> keyword_of(std::string_view line, const StatementWords& words) {
  // The second word is tried only if the first is no keyword, which lets a label stand before the
  // mnemonic. The number returned is an index into the mnemonic or the directive table, as the
  // flag beside it tells.
  for (WordRange range : {words.first, words.second}) {
    std::string_view word = text_of(line, range);
    if (word.empty()) return std::nullopt;
    if (std::int16_t at = mnemonic_table.lookup(word.data(), word.size()); at >= 0)
      return Keyword{folded(word), range, true, at};
    if (std::int16_t at = directive_table.lookup(word.data(), word.size()); at >= 0)
      return Keyword{folded(word), range, false, at};
    if (range.start == words.first.start && word[0] == '#') return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> include_name(std::string_view line) {
  // A cheap test that spares most lines the split into words.
  if (line.find('#') == std::string_view::npos) return std::nullopt;
  StatementWords words = statement_words(line);
  if (folded(text_of(line, words.first)) != "#include") return std::nullopt;
  std::string_view code = code_part(line);
  std::size_t start = code.find_first_not_of(" \t", words.first.end);
  std::size_t end = code.find_last_not_of(" \t\r");
  // With nothing but a blank and a carriage return after the word, start finds the carriage return
  // while end falls back to the last letter of #include, hence the comparison of the two.
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return std::nullopt;
  return std::string(code.substr(start, end + 1 - start));
}

std::vector<WordRange> name_words(std::string_view line) {
  std::vector<WordRange> words;
  words.reserve(4);
  for_each_name_word(line, [&](WordRange word) { words.push_back(word); });
  return words;
}

// Strings are skipped whole from the left, since only that tells an opening quote from a closing
// one. Both quotes count as inside: in db 'ab',1 the columns 3 to 6 do, column 7 does not.
bool in_quotes(std::string_view line, std::size_t column) {
  std::string_view code = code_part(line);
  std::size_t at = 0;
  while (at < code.size() && at <= column) {
    if (code[at] == '\'' || code[at] == '"') {
      std::size_t end = quote_end(code, at);
      if (column < end) return true;
      at = end;
    } else {
      ++at;
    }
  }
  return false;
}

bool same_name(std::string_view word, const std::string& name, bool case_sensitive) {
  if (case_sensitive) return word == name;
  if (word.size() != name.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (folded(word[i]) != folded(name[i])) return false;
  return true;
}

const Symbol* find_symbol(const AssemblyResult* result, std::string_view word) {
  if (!result || word.empty() || (word[0] >= '0' && word[0] <= '9')) return nullptr;
  const Symbol* label = nullptr;
  for (const Symbol& symbol : result->symbols) {
    if (!same_name(word, symbol.name, result->case_sensitive)) continue;
    // An EQU name wins at once; a label is only remembered, and the first one is returned if no
    // EQU name follows.
    if (!symbol.label) return &symbol;
    if (!label) label = &symbol;
  }
  return label;
}

namespace {

// FNV-1a: the keys are short.
std::size_t key_hash(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  // Mixes high bits into the low ones, which are all that the mask in slot_of keeps.
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

}  // namespace

SymbolIndex::SymbolIndex(const AssemblyResult* result) : result_(result) {
  if (!result || result->symbols.empty()) return;
  keys_.reserve(result->symbols.size());
  for (const Symbol& symbol : result->symbols) keys_.push_back(key(symbol.name));
  // A power of two lets slot_of use a mask, and at least twice the number of keys leaves empty
  // slots that end its probing: 20 names get 64 slots. A slot holds the symbol's index plus one,
  // with 0 for empty.
  std::size_t size = 16;
  while (size < 2 * keys_.size()) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const Symbol& symbol = result->symbols[i];
    std::uint32_t& slot = slots_[slot_of(keys_[i])];
    // The first symbol of a name, or its first EQU name after a label.
    if (slot == 0 || (result->symbols[slot - 1].label && !symbol.label)) slot = static_cast<std::uint32_t>(i + 1);
    const std::string& name = keys_[i];
    // Sets the bit for this length in the entry of the first letter, the filter find_held reads.
    // Names of 64 or more characters have no bit and skip the filter there.
    if (!name.empty() && name.size() < 64) starts_[static_cast<unsigned char>(name[0]) & 0x7F] |= 1ull << name.size();
  }
}

// Returns the slot that holds the key, or the empty one where it belongs, so building and
// searching share it. The table must not be empty.
std::size_t SymbolIndex::slot_of(std::string_view key) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = key_hash(key) & mask;
  while (slots_[at] != 0 && keys_[slots_[at] - 1] != key) at = (at + 1) & mask;
  return at;
}

const Symbol* SymbolIndex::find(std::string_view word) const {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return nullptr;
  return find_held(word);
}

const Symbol* SymbolIndex::find_held(std::string_view word) const {
  if (!result_ || word.empty() || slots_.empty()) return nullptr;
  // Most words of a line are no name (mnemonics, registers): a name of
  // that first letter and length is looked for first.
  char first = result_->case_sensitive ? word[0] : folded(word[0]);
  if (word.size() < 64 && !(starts_[static_cast<unsigned char>(first) & 0x7F] >> word.size() & 1)) return nullptr;
  char buffer[64];
  // The view may come to point into either buffer, so both must outlive the block that fills them.
  std::string_view wanted = word;
  std::string long_word;
  if (!result_->case_sensitive) {
    char* to = buffer;
    if (word.size() > sizeof buffer) {
      long_word.resize(word.size());
      to = long_word.data();
    }
    for (std::size_t i = 0; i < word.size(); ++i) to[i] = folded(word[i]);
    wanted = std::string_view(to, word.size());
  }
  std::uint32_t slot = slots_[slot_of(wanted)];
  return slot == 0 ? nullptr : &result_->symbols[slot - 1];
}

// Keys are folded here exactly as find_held folds the word sought; if the two differed, lookups
// would miss.
std::string SymbolIndex::key(std::string_view name) const {
  return result_->case_sensitive ? std::string(name) : folded(name);
}

// Empty items between commas or after the last one are kept, so positions still count; a blank
// rest gives no operands. For mov a, #5 from 3 the result is a at 4 to 5 and #5 at 7 to 9.
std::vector<Operand> operands_after(std::string_view line, std::size_t after) {
  std::vector<Operand> operands;
  std::string_view code = code_part(line);
  if (after >= code.size()) return operands;
  std::size_t at = after;
  while (at < code.size() && is_blank(code[at])) ++at;
  if (at >= code.size()) return operands;
  for (;;) {
    std::size_t end = at;
    while (end < code.size() && code[end] != ',') ++end;  // a comma ends an item, also inside quotes
    std::size_t start = at;
    std::size_t stop = end;
    while (start < stop && is_blank(code[start])) ++start;
    while (stop > start && is_blank(code[stop - 1])) --stop;
    operands.push_back({std::string(code.substr(start, stop - start)), {start, stop}});
    if (end >= code.size()) break;
    at = end + 1;
  }
  return operands;
}

}  // namespace lsp
