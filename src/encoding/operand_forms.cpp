#include "encoding/operand_forms.h"

#include <cstring>

#include "lexicon/text_helpers.h"
#include "symbols/evaluator.h"

namespace {

// Longest fixed word, "@a+dptr"; a longer operand is none of them.
constexpr std::size_t LONGEST_WORD = 7;

constexpr bool words_fit() {
  for (const FixedWord& fixed : fixed_words) {
    std::size_t length = 0;
    while (fixed.text[length]) ++length;
    if (length > LONGEST_WORD) return false;
  }
  return true;
}
static_assert(words_fit());

bool has_register_letter(const char* text) { return text[0] == 'r' || text[0] == 'R'; }

// Reach of a signed 8-bit displacement from the following instruction.
constexpr std::int32_t BACKWARD_REACH = 128;
constexpr std::int32_t FORWARD_REACH = 127;

}  // namespace

OperandWord operand_word(const char* text) {
  // Most operands are values, which the first character tells from nearly
  // every word.
  const char first = lower_ascii(text[0]);
  bool any_initial = false;
  for (const FixedWord& fixed : fixed_words) any_initial |= first == fixed.text[0];
  if (!any_initial) return WORD_NONE;
  char lowered[LONGEST_WORD + 1];
  std::size_t length = 0;
  for (; text[length]; ++length) {
    if (length == LONGEST_WORD) return WORD_NONE;
    lowered[length] = lower_ascii(text[length]);
  }
  lowered[length] = '\0';
  for (const FixedWord& fixed : fixed_words)
    if (lowered[0] == fixed.text[0] && std::strcmp(lowered, fixed.text) == 0) return fixed.word;
  return WORD_NONE;
}

int register_literal(const char* text) {
  std::uint8_t number = 0;
  if (!has_register_letter(text) || parse_byte(text + 1, &number) != EVAL_OK) return NO_REGISTER;
  return number;
}

int register_expression(const char* text) {
  std::uint8_t number = 0;
  if (!has_register_letter(text) || evaluate_byte(text + 1, &number) != EVAL_OK) return NO_REGISTER;
  return number;
}

bool short_branch_in_range(std::uint16_t next, std::uint16_t target) {
  // Wider than 16 bits, so that a target beyond 0000h or FFFFh is far away.
  const std::int32_t backward = static_cast<std::int32_t>(next) - target;
  const std::int32_t forward = static_cast<std::int32_t>(target) - next;
  return backward <= BACKWARD_REACH && forward <= FORWARD_REACH;
}
