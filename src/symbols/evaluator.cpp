#include "symbols/evaluator.h"

#include <cstddef>
#include <cstring>

#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "lexicon/text_helpers.h"
#include "symbols/symbol_table.h"

namespace {

// An operand of 255 characters grows to at most 425 while its groups and
// products become decimal numbers: each rewrite turns three or more
// characters into at most five. A text that would outgrow this fails.
constexpr std::size_t WORK_SIZE = 512;
constexpr std::size_t DECIMAL_SIZE = 5;  // "65535"

constexpr std::uint16_t LOW_BYTE = 0x00FF;
constexpr std::uint16_t HIGH_BYTE = 0xFF00;
constexpr int BYTE_BITS = 8;
constexpr std::uint16_t BYTE_MAX = 0xFF;
constexpr std::size_t CHARACTER_CONSTANT_LENGTH = 3;  // 'c'

constexpr int HEX_BASE = 16;
constexpr int NO_DIGIT = 99;  // above every base

// A piece of a text: no terminator of its own, the caller's characters.
struct Text {
  const char* begin;
  const char* end;

  [[nodiscard]] bool empty() const { return begin == end; }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

Text whole(const char* text) { return {text, text + std::strlen(text)}; }

Text trimmed(Text text) {
  while (text.begin < text.end && is_blank(*text.begin)) ++text.begin;
  while (text.end > text.begin && is_blank(text.end[-1])) --text.end;
  return text;
}

bool contains(Text text, char c) { return std::memchr(text.begin, c, text.size()) != nullptr; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
// What may stand between a group's function word and the term before it.
bool is_function_separator(char c) { return c != '\0' && std::strchr("*/+-;()#@", c) != nullptr; }

bool equals_folded(Text text, const char* word) {
  for (const char* c = text.begin; c < text.end; ++c, ++word)
    if (*word == '\0' || lower_ascii(*c) != *word) return false;
  return *word == '\0';
}

// The value of every character code as a digit: 0-9, then a-z (or A-Z) as
// 10-35, NO_DIGIT for the rest; a blank among the digits is no digit.
struct DigitValues {
  std::uint8_t value[256];
  constexpr DigitValues() : value{} {
    for (int code = 0; code < 256; ++code) {
      int digit = NO_DIGIT;
      if (code >= '0' && code <= '9') digit = code - '0';
      if (code >= 'a' && code <= 'z') digit = code - 'a' + 10;
      if (code >= 'A' && code <= 'Z') digit = code - 'A' + 10;
      value[code] = static_cast<std::uint8_t>(digit);
    }
  }
};
constexpr DigitValues DIGIT_VALUES{};

int digit_value(char c) { return DIGIT_VALUES.value[static_cast<unsigned char>(c)]; }

int suffix_base(char c) {
  for (const Radix& radix : radix_suffixes)
    if (lower_ascii(c) == radix.suffix) return radix.base;
  return 0;
}

// The digits are accumulated modulo 65536, so a number of any length keeps
// its low 16 bits and nothing overflows.
int number_value(Text text, std::uint16_t* value) {
  if (text.empty()) return EVAL_FAILED;
  // Every number begins with a sign or a decimal digit (a hexadecimal one
  // too), so a name is told apart at its first character.
  if (!is_decimal_digit(text.begin[0]) && !is_sign(text.begin[0])) return EVAL_FAILED;
  // A blank anywhere fails below: as the last character it is no radix
  // suffix, and elsewhere no digit.

  const char* end = text.end;
  int base = 10;
  if (!is_decimal_digit(end[-1])) {
    base = suffix_base(end[-1]);
    if (base == 0) return EVAL_FAILED;
    --end;
  }
  const char* digit = text.begin;
  if (base == HEX_BASE && (digit == end || !is_decimal_digit(*digit))) return EVAL_FAILED;
  if (digit == end) return EVAL_FAILED;

  bool negative = false;
  if (is_sign(*digit)) negative = *digit++ == '-';
  if (base == HEX_BASE && end - digit >= 2 && digit[0] == '0' && lower_ascii(digit[1]) == 'x') digit += 2;
  if (digit == end) return EVAL_FAILED;

  std::uint16_t number = 0;
  for (; digit < end; ++digit) {
    int d = digit_value(*digit);
    if (d >= base) return EVAL_FAILED;
    number = static_cast<std::uint16_t>(number * base + d);
  }
  *value = negative ? static_cast<std::uint16_t>(0u - number) : number;
  return EVAL_OK;
}

// What one top-level call may still spend. The depth bound stops a name that
// names itself; the expansion budget stops names whose texts name several
// others, whose work would otherwise double with every level.
struct Budget {
  int expansions_left = MAX_EQU_EXPANSIONS;
};

int expression_value(Text text, int depth, Budget& budget, std::uint16_t* value);

// A number, a character constant, an EQU name, a label or an SFR name.
int term_value(Text text, int depth, Budget& budget, std::uint16_t* value) {
  Text term = trimmed(text);
  if (number_value(term, value) == EVAL_OK) return EVAL_OK;

  if (term.size() == CHARACTER_CONSTANT_LENGTH && term.begin[0] == '\'' && term.begin[2] == '\'') {
    // Codes of 80h and more are widened with their sign.
    *value = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(term.begin[1])));
    return EVAL_OK;
  }

  if (term.empty() || term.size() >= TEXT_SIZE) return EVAL_FAILED;

  // One key serves both tables; an empty table is not asked.
  const NameKey key = name_key(term.begin, term.size(), case_sensitive);
  if (const SymbolEntry* equate = equates.entry_count != 0 ? equates.find(key) : nullptr) {
    if (depth >= MAX_EVALUATION_DEPTH || --budget.expansions_left < 0) return EVAL_FAILED;
    return expression_value(whole(equate->text), depth + 1, budget, value);
  }
  if (const SymbolEntry* label = labels.entry_count != 0 ? labels.find(key) : nullptr) {
    *value = label->value;
    return EVAL_OK;
  }
  std::uint8_t address;
  if (target_sfr_table && target_sfr_table->lookup_value(term.begin, term.size(), &address) == 0) {
    *value = address;
    return EVAL_OK;
  }
  return EVAL_FAILED;
}

const char* next_sign(const char* from, const char* end) {
  while (from < end && !is_sign(*from)) ++from;
  return from;
}

// Terms joined by + and -, left to right; a sign may open the text.
int sum_value(Text text, int depth, Budget& budget, std::uint16_t* value) {
  text = trimmed(text);
  const char* term_end = next_sign(text.begin, text.end);
  Text first = trimmed({text.begin, term_end});
  std::uint16_t sum = 0;
  if (!first.empty() && term_value(first, depth, budget, &sum) != EVAL_OK) return EVAL_FAILED;

  while (term_end < text.end) {
    char sign = *term_end;
    const char* term_begin = term_end + 1;
    term_end = next_sign(term_begin, text.end);
    Text term = trimmed({term_begin, term_end});
    if (term.empty() && term_end < text.end) return EVAL_FAILED;  // two signs in a row
    std::uint16_t addend;
    if (term_value(term, depth, budget, &addend) != EVAL_OK) return EVAL_FAILED;
    sum = static_cast<std::uint16_t>(sign == '+' ? sum + addend : sum - addend);
  }
  *value = sum;
  return EVAL_OK;
}

// The expression text while its groups and products are replaced by their
// values.
struct WorkText {
  char text[WORK_SIZE];
  std::size_t length;

  [[nodiscard]] Text all() const { return {text, text + length}; }

  // Replaces text[from, to) by `number` in decimal; false, with the text
  // unchanged, when the result would not fit.
  [[nodiscard]] bool replace(std::size_t from, std::size_t to, std::uint16_t number) {
    char digits[DECIMAL_SIZE];
    std::size_t count = static_cast<std::size_t>(put_decimal(digits, number, 0, '0') - digits);
    std::size_t new_length = length - (to - from) + count;
    if (new_length >= WORK_SIZE) return false;
    std::memmove(text + from + count, text + to, length - to + 1);  // with the terminator
    std::memcpy(text + from, digits, count);
    length = new_length;
    return true;
  }
};

// Folds the first `op` ("*" or "/") with the terms on either side into its
// value. A sign that opens the text belongs to the left term; a sign right
// after the operator, or an operator right before the left term, fails here
// or later in the sum rather than being dropped.
int apply_muldiv(WorkText& work, char op, int depth, Budget& budget) {
  char* const start = work.text;
  char* const end = work.text + work.length;
  char* at = static_cast<char*>(std::memchr(start, op, work.length));
  if (!at) return EVAL_FAILED;

  char* right_end = at + 1;
  while (right_end < end && !is_operator(*right_end)) ++right_end;
  if (right_end == at + 1) return EVAL_FAILED;
  std::uint16_t right;
  if (term_value({at + 1, right_end}, depth, budget, &right) != EVAL_OK) return EVAL_FAILED;

  char* left_begin = at;
  while (left_begin > start && !is_operator(left_begin[-1])) --left_begin;
  if (left_begin == at) return EVAL_FAILED;
  std::uint16_t left;
  if (term_value({left_begin, at}, depth, budget, &left) != EVAL_OK) return EVAL_FAILED;

  char* prefix_end = left_begin;
  if (left_begin == start + 1 && is_sign(*start)) {
    if (*start == '-') left = static_cast<std::uint16_t>(0u - left);
    prefix_end = start;
  }

  std::uint16_t result;
  if (op == '*') {
    result = static_cast<std::uint16_t>(left * right);
  } else {
    if (right == 0) return EVAL_FAILED;
    result = static_cast<std::uint16_t>(left / right);
  }
  return work.replace(static_cast<std::size_t>(prefix_end - start), static_cast<std::size_t>(right_end - start), result)
             ? EVAL_OK
             : EVAL_FAILED;
}

// The value of a group after the function word in front of it, if any: "low"
// or "high" standing alone between the previous separator and the "(".
// Moves `keep_end` back over the function word.
std::uint16_t apply_function(const char* start, const char** keep_end, std::uint16_t value) {
  const char* open = *keep_end;
  if (open == start || is_function_separator(open[-1])) return value;
  const char* piece = open;
  while (piece > start && !is_function_separator(piece[-1])) --piece;
  Text word = trimmed({piece, open});
  if (equals_folded(word, FUNCTION_LOW)) {
    *keep_end = piece;
    return value & LOW_BYTE;
  }
  if (equals_folded(word, FUNCTION_HIGH)) {
    *keep_end = piece;
    return static_cast<std::uint16_t>((value & HIGH_BYTE) >> BYTE_BITS);
  }
  return value;
}

// The walk for texts with groups, products or quotients: groups innermost
// first, each replaced by its value and the new text tried whole again; then
// every "*" and "/" from the left; then the sum.
int rewritten_value(Text text, int depth, Budget& budget, std::uint16_t* value) {
  WorkText work;
  if (text.size() >= WORK_SIZE) return EVAL_FAILED;
  std::memcpy(work.text, text.begin, text.size());
  work.length = text.size();
  work.text[work.length] = '\0';

  while (char* first_open = static_cast<char*>(std::memchr(work.text, '(', work.length))) {
    char* close = static_cast<char*>(
        std::memchr(first_open, ')', work.length - static_cast<std::size_t>(first_open - work.text)));
    if (!close) return EVAL_FAILED;
    char* open = first_open;
    int level = 1;  // groups this one lies in, itself included
    for (char* c = first_open + 1; c < close; ++c) {
      if (*c == '(') {
        open = c;
        ++level;
      }
    }
    if (depth + level > MAX_EVALUATION_DEPTH) return EVAL_FAILED;
    std::uint16_t group;
    if (expression_value({open + 1, close}, depth + level, budget, &group) != EVAL_OK) return EVAL_FAILED;

    const char* keep_end = open;
    group = apply_function(work.text, &keep_end, group);
    if (!work.replace(static_cast<std::size_t>(keep_end - work.text), static_cast<std::size_t>(close + 1 - work.text),
                      group))
      return EVAL_FAILED;
    if (term_value(work.all(), depth, budget, value) == EVAL_OK) return EVAL_OK;
  }

  for (;;) {
    // One at the very start has no left term and is left for the test below.
    const char* product = static_cast<const char*>(std::memchr(work.text, '*', work.length));
    const char* quotient = static_cast<const char*>(std::memchr(work.text, '/', work.length));
    if (product == work.text) product = nullptr;
    if (quotient == work.text) quotient = nullptr;
    if (!product && !quotient) break;
    char op = (!quotient || (product && product < quotient)) ? '*' : '/';
    if (apply_muldiv(work, op, depth, budget) != EVAL_OK) return EVAL_FAILED;
  }
  if (work.text[0] == '*' || work.text[0] == '/') return EVAL_FAILED;

  return sum_value(work.all(), depth, budget, value);
}

int expression_value(Text text, int depth, Budget& budget, std::uint16_t* value) {
  // The commonest operand, a plain number, as the whole text: it holds no
  // blank, so the trimmed text and the term below would read the same.
  if (number_value(text, value) == EVAL_OK) return EVAL_OK;
  text = trimmed(text);
  if (text.empty()) return EVAL_FAILED;
  std::uint16_t whole_term;
  if (term_value(text, depth, budget, &whole_term) == EVAL_OK) {
    *value = whole_term;
    return EVAL_OK;
  }
  if (contains(text, '(') || contains(text, '*') || contains(text, '/'))
    return rewritten_value(text, depth, budget, value);
  // Without a sign the sum would be the one term that just failed.
  if (!contains(text, '+') && !contains(text, '-')) return EVAL_FAILED;
  return sum_value(text, depth, budget, value);
}

}  // namespace

int parse_number(const char* text, std::uint16_t* value) { return number_value(whole(text), value); }

int parse_byte(const char* text, std::uint8_t* value) {
  std::uint16_t word;
  if (parse_number(text, &word) != EVAL_OK || word > BYTE_MAX) return EVAL_FAILED;
  *value = static_cast<std::uint8_t>(word);
  return EVAL_OK;
}

int evaluate_term(const char* text, std::uint16_t* value) {
  Budget budget;
  std::uint16_t term;
  if (term_value(whole(text), 0, budget, &term) != EVAL_OK) return EVAL_FAILED;
  *value = term;
  return EVAL_OK;
}

int evaluate_word(const char* text, std::uint16_t* value) {
  Budget budget;
  std::uint16_t word;
  if (expression_value(whole(text), 0, budget, &word) != EVAL_OK) return EVAL_FAILED;
  *value = word;
  return EVAL_OK;
}

int evaluate_byte(const char* text, std::uint8_t* value) {
  std::uint16_t word;
  if (evaluate_word(text, &word) != EVAL_OK || word > BYTE_MAX) return EVAL_FAILED;
  *value = static_cast<std::uint8_t>(word);
  return EVAL_OK;
}
