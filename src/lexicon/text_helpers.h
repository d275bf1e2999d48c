// The text helpers every layer shares: blank trimming in place, the one case
// folding, and the hex and decimal spellings of numbers with the split of a
// word into its bytes. Blanks are exactly the space, the tab and the newline;
// every other character, a carriage return included, is text.
#pragma once
#include <cstdint>

// The room of every text the assembler holds, its terminator included: a
// source line as read (at most 255 characters at a time), the statement's
// working copy, an operand, a name or an EQU text, a command-line word.
constexpr int TEXT_SIZE = 256;

// A set of characters, a flag per character code, made at compile time from
// its characters: a test is one load in the scanning loops, and a word's end
// (a member or the terminator) is found with one test per character.
struct SeparatorSet {
  bool member[256];
  bool ends_word[256];  // the members and NUL
  constexpr explicit SeparatorSet(const char* separators) : member{}, ends_word{} {
    for (const char* c = separators; *c; ++c) member[static_cast<unsigned char>(*c)] = true;
    for (int code = 0; code < 256; ++code) ends_word[code] = member[code] || code == 0;
  }
  [[nodiscard]] constexpr bool has(char c) const { return member[static_cast<unsigned char>(c)]; }
  [[nodiscard]] constexpr bool ends(char c) const { return ends_word[static_cast<unsigned char>(c)]; }
};

inline constexpr SeparatorSet BLANKS(" \t\n");
[[nodiscard]] inline bool is_blank(char c) { return BLANKS.has(c); }

// The program's one case folding: A to Z become a to z, nothing else changes.
// A table of all 256 codes, so that folding is one load and no test.
struct FoldTable {
  char folded[256];
  constexpr FoldTable() : folded{} {
    for (int code = 0; code < 256; ++code) {
      const int lowered = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
      folded[code] = static_cast<char>(lowered);
    }
  }
};
inline constexpr FoldTable ASCII_FOLD{};
[[nodiscard]] constexpr char lower_ascii(char c) { return ASCII_FOLD.folded[static_cast<unsigned char>(c)]; }

// Removes leading and trailing blanks; returns the first character left (NUL
// when nothing is).
char trim_blanks(char* text);
// Removes leading blanks; returns the first character left.
char trim_leading_blanks(char* text);
// Removes leading blanks; returns the text, for use inside a comparison.
char* strip_leading_blanks(char* text);

// A word's bytes.
[[nodiscard]] constexpr std::uint8_t high_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
[[nodiscard]] constexpr std::uint8_t low_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// Two upper-case hex digits of `byte` at `out`; returns the place after them.
char* put_hex_byte(char* out, std::uint8_t byte);
// Four upper-case hex digits of `word` at `out`, high byte first; returns the
// place after them.
char* put_hex_word(char* out, std::uint16_t word);

// Room for the decimal digits of any 32-bit number.
constexpr int DECIMAL_DIGITS_MAX = 10;
// The decimal digits of `value`, with `fill` in front up to `width`
// characters, written so that they end just before `end`; returns where they
// begin. No terminator.
char* put_decimal_before(char* end, std::uint32_t value, int width, char fill);
// The same written from `out` on; returns the place after them.
char* put_decimal(char* out, std::uint32_t value, int width, char fill);
