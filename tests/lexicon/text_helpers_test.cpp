/*
 * Checks the helpers that trim text in place and those that write decimal and hexadecimal numbers
 * into a caller's buffer. The tests look at the returned character or pointer as well as at the
 * text, since callers can continue from either.
 */
#include "lexicon/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TrimCase {
  const char* text;
  const char* both;     // after trim_blanks
  const char* leading;  // after trim_leading_blanks and strip_leading_blanks
};

// Carriage return and form feed are not blanks here: "line\r\n" loses its newline and keeps the
// \r.
TEST(TextHelpers, TrimOnlySpaceTabAndNewline) {
  // clang-format off
  const TrimCase cases[] = {
      {"", "", ""},
      {" \t\n \n", "", ""},
      {"mov a,b\n", "mov a,b", "mov a,b\n"},
      {"  x  y \t", "x  y", "x  y \t"},
      {"line\r\n", "line\r", "line\r\n"},
      {"\t\nlabel: nop", "label: nop", "label: nop"},
      {"\f x", "\f x", "\f x"},
  };
  // clang-format on
  for (const TrimCase& c : cases) {
    // The helpers change the text they are given, so each gets its own copy. A case must fit in 32
    // bytes with its terminator.
    char both[32], leading[32], stripped[32];
    std::strcpy(both, c.text);
    std::strcpy(leading, c.text);
    std::strcpy(stripped, c.text);
    // The result is the first character left after trimming, which is '\0' when nothing but blanks
    // was there.
    EXPECT_EQ(trim_blanks(both), c.both[0]) << c.text;
    EXPECT_STREQ(both, c.both);
    EXPECT_EQ(trim_leading_blanks(leading), c.leading[0]);
    EXPECT_STREQ(leading, c.leading);
    EXPECT_EQ(strip_leading_blanks(stripped), stripped);
    EXPECT_STREQ(stripped, c.leading);
  }
}

// The bytes on both sides act as guards: a backward search for trailing blanks that ignored the
// start of the text could change the 'x'.
TEST(TextHelpers, EmptyTextTouchesNothingAround) {
  char buffer[3] = {'x', '\0', 'y'};
  EXPECT_EQ(trim_blanks(buffer + 1), '\0');
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(buffer[2], 'y');
}

struct DecimalCase {
  std::uint32_t value;
  // A minimum, not a limit: 1234567 with width 6 keeps all seven digits.
  int width;
  char fill;
  const char* text;
};

TEST(TextHelpers, DecimalBothWaysWithWidthAndFill) {
  // clang-format off
  const DecimalCase cases[] = {
      {0, 0, ' ', "0"},          {7, 6, ' ', "     7"},  {123, 6, '0', "000123"},
      {1234567, 6, '0', "1234567"}, {4294967295u, 0, ' ', "4294967295"},
  };
  // clang-format on
  for (const DecimalCase& c : cases) {
    char forward[32];
    *put_decimal(forward, c.value, c.width, c.fill) = '\0';
    EXPECT_STREQ(forward, c.text) << c.value;
    char backward[32];
    // This form writes backwards from the given end and returns the start of the number, so the
    // terminator must be in place beforehand.
    backward[31] = '\0';
    EXPECT_STREQ(put_decimal_before(backward + 31, c.value, c.width, c.fill), c.text) << c.value;
  }
}

TEST(TextHelpers, HexIsUpperCaseHighByteFirst) {
  char text[8] = {};
  EXPECT_EQ(put_hex_word(text, 0xA05F), text + 4);
  EXPECT_STREQ(text, "A05F");
  // Overwrites two characters and writes no terminator, so the 5F of the word before remains and
  // the text reads 0E5F.
  EXPECT_EQ(put_hex_byte(text, 0x0E), text + 2);
  EXPECT_STREQ(text, "0E5F");
  EXPECT_EQ(high_byte(0xA05F), 0xA0);
  EXPECT_EQ(low_byte(0xA05F), 0x5F);
}

}  // namespace
