// The operand syntax of the instruction set, shared by every handler, and the
// reach test of an 8-bit relative branch.
#pragma once
#include <cstdint>

// The fixed operand words. An operand is one of them only as a whole text,
// letters in any case ("a", "A"; "@R1", "@r1"; "DpTr"); every other text is a
// value (direct address, bit, target) or one of the prefixed forms below.
enum OperandWord : std::uint8_t {
  WORD_NONE,       // no fixed word: a value
  WORD_A,          // a
  WORD_C,          // c
  WORD_AB,         // ab
  WORD_AT_R0,      // @r0
  WORD_AT_R1,      // @r1 (WORD_AT_R0 + 1)
  WORD_DPTR,       // dptr
  WORD_AT_DPTR,    // @dptr
  WORD_AT_A_DPTR,  // @a+dptr
  WORD_AT_A_PC,    // @a+pc
};

struct FixedWord {
  const char* text;  // lower case
  OperandWord word;
};

// Every fixed word with its text; tools that list the language's words read
// it too.
// clang-format off
inline constexpr FixedWord fixed_words[] = {
    {"a", WORD_A},                // accumulator
    {"c", WORD_C},                // carry
    {"ab", WORD_AB},              // mul, div
    {"@r0", WORD_AT_R0},          // indirect through R0
    {"@r1", WORD_AT_R1},          // indirect through R1
    {"dptr", WORD_DPTR},          // data pointer
    {"@dptr", WORD_AT_DPTR},      // movx
    {"@a+dptr", WORD_AT_A_DPTR},  // jmp, movc
    {"@a+pc", WORD_AT_A_PC},      // movc
};
// clang-format on

// The fixed word that the operand text is. Works on a lower-cased copy made
// once per call; the operand itself is never changed.
[[nodiscard]] OperandWord operand_word(const char* text);

[[nodiscard]] inline bool is_indirect_register(OperandWord word) { return word == WORD_AT_R0 || word == WORD_AT_R1; }
// i of @Ri: 0 or 1, for an operand that is_indirect_register.
[[nodiscard]] inline std::uint8_t indirect_register_index(OperandWord word) {
  return static_cast<std::uint8_t>(word - WORD_AT_R0);
}

// Forms told by the first character; the value is the text after it.
[[nodiscard]] inline bool is_immediate(const char* text) { return text[0] == '#'; }         // #data
[[nodiscard]] inline bool is_complemented_bit(const char* text) { return text[0] == '/'; }  // /bit
[[nodiscard]] inline bool is_indirect(const char* text) { return text[0] == '@'; }          // @...

constexpr int NO_REGISTER = -1;
constexpr int REGISTER_COUNT = 8;  // R0-R7

// Rn as every handler reads it: "r" or "R" and a numeric literal (r7, R07,
// r7d, r111b). Returns the literal's value 0-255, which may be 8 or more and
// is then no register, or NO_REGISTER when the rest is no numeric literal.
[[nodiscard]] int register_literal(const char* text);

// Rn as mov reads it in its destination and in the source of direct,Rn: "r"
// or "R" and a byte expression, so that an EQU name stands for the number.
// Returns the value 0-255, or NO_REGISTER when the rest has no byte value.
[[nodiscard]] int register_expression(const char* text);

[[nodiscard]] inline bool is_register_number(int number) { return number >= 0 && number < REGISTER_COUNT; }

// True when `target` lies within -128..+127 of `next`, the address of the
// instruction after the branch; no wrap-around at 0000h/FFFFh.
[[nodiscard]] bool short_branch_in_range(std::uint16_t next, std::uint16_t target);
