#include "lexicon/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TrimCase {
  const char* text;
  const char* both;     // after trim_blanks
  const char* leading;  // after trim_leading_blanks and strip_leading_blanks
};

TEST(TextHelpers, TrimOnlySpaceTabAndNewline) {
  const TrimCase cases[] = {
      {"", "", ""},
      {" \t\n \n", "", ""},
      {"mov a,b\n", "mov a,b", "mov a,b\n"},
      {"  x  y \t", "x  y", "x  y \t"},
      {"line\r\n", "line\r", "line\r\n"},
      {"\t\nlabel: nop", "label: nop", "label: nop"},
      {"\f x", "\f x", "\f x"},
  };
  for (const TrimCase& c : cases) {
    char both[32], leading[32], stripped[32];
    std::strcpy(both, c.text);
    std::strcpy(leading, c.text);
    std::strcpy(stripped, c.text);
    EXPECT_EQ(trim_blanks(both), c.both[0]) << c.text;
    EXPECT_STREQ(both, c.both);
    EXPECT_EQ(trim_leading_blanks(leading), c.leading[0]);
    EXPECT_STREQ(leading, c.leading);
    EXPECT_EQ(strip_leading_blanks(stripped), stripped);
    EXPECT_STREQ(stripped, c.leading);
  }
}

TEST(TextHelpers, EmptyTextTouchesNothingAround) {
  char buffer[3] = {'x', '\0', 'y'};
  EXPECT_EQ(trim_blanks(buffer + 1), '\0');
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(buffer[2], 'y');
}

}  // namespace
