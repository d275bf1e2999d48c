// Operand values: numbers, character constants, EQU texts, labels and SFR
// names combined with groups, low/high and * / + -. Every operation answers
// 0 (value produced) or nonzero (not evaluable) and prints nothing.
#pragma once
#include <cstdint>

enum EvalResult : int { EVAL_OK = 0, EVAL_FAILED = 1 };

// Deepest nesting of groups inside groups and EQU texts inside EQU texts.
constexpr int MAX_EVALUATION_DEPTH = 64;
// Most EQU texts one top-level call evaluates; names whose texts name several
// others would otherwise cost twice as much with every level.
constexpr int MAX_EQU_EXPANSIONS = 4096;

// A number's last character names its base when it is not a digit.
struct Radix {
  char suffix;  // lower case; the upper-case letter works alike
  int base;
};

// clang-format off
inline constexpr Radix radix_suffixes[] = {
    {'b', 2},   // binary
    {'d', 10},  // decimal
    {'o', 8},   // octal
    {'h', 16},  // hexadecimal: the first character must be a digit
};
// clang-format on

// The function words that take the low or high byte of the group after them.
inline constexpr const char* FUNCTION_LOW = "low";
inline constexpr const char* FUNCTION_HIGH = "high";

// Each takes a NUL-terminated text and gives EVAL_OK with the value, or
// EVAL_FAILED leaving `value` untouched.

// A numeric literal only, in any of the radix forms, modulo 65536; no
// names, no operators.
[[nodiscard]] int parse_number(const char* text, std::uint16_t* value);
// A numeric literal only, as parse_number, that fails above FFh.
[[nodiscard]] int parse_byte(const char* text, std::uint8_t* value);
// One term: a number, a character constant, an EQU name (its text evaluated
// whole), a label or an SFR name; no operators outside an EQU text.
[[nodiscard]] int evaluate_term(const char* text, std::uint16_t* value);
// A whole expression: terms with groups, low/high and * / + -, modulo 65536.
[[nodiscard]] int evaluate_word(const char* text, std::uint16_t* value);
// A whole expression, as evaluate_word, that fails above FFh.
[[nodiscard]] int evaluate_byte(const char* text, std::uint8_t* value);
