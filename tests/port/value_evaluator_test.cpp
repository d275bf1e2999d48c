// The values korvax-port works out when converting (conditions, SET values,
// operators korvax lacks): the operators and their order, and what is not
// known.
#include "port/value_evaluator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// When `known` is false, `value` is only a filler 0 that the loop doesn't compare.
struct Case {
  const char* text;
  bool known;
  std::uint16_t value;
};

// Scans `text` as a line that starts outside any comment, then evaluates its code with FSIZE = 4
// as the one known name.
bool value_of(const std::string& text, std::uint16_t& value, std::string& why) {
  bool in_comment = false;
  const ScannedLine line = scan_line(text, in_comment);
  return evaluate(
      line.code,
      [](const std::string& lower, std::uint16_t& v) {
        // The lookup gets names in lower case, so FSIZE in a row matches here; refusing `later` is
        // what makes `later+1` unknown.
        if (lower != "fsize") return false;
        v = 4;
        return true;
      },
      value, why);
}

// Results are 16-bit and wrap: 0FFFFh+2 gives 1. SHL binds tighter than +, so 1 SHL 4 + 1 is 10h +
// 1 = 11h. A true comparison is FFFFh, so 2 <= 3 AND 1 leaves 1.
TEST(ValueEvaluator, OperatorsInTheirOrder) {
  // clang-format off
  const Case cases[] = {
      {"1+2*3", true, 7},            {"(1+2)*3", true, 9},           {"10 MOD 3", true, 1},
      {"1 SHL 4 + 1", true, 0x11},   {"80h SHR 3", true, 0x10},      {"NOT 0", true, 0xFFFF},
      {"NOT 1 AND 3", true, 2},      {"5 AND 3 OR 8", true, 9},      {"5 XOR 1", true, 4},
      {"3 EQ 3", true, 0xFFFF},      {"2 <> 2", true, 0},            {"2 <= 3 AND 1", true, 1},
      {"HIGH 1234h", true, 0x12},    {"LOW(1234h)-1", true, 0x33},   {"-3", true, 0xFFFD},
      {"-FSIZE", true, 0xFFFC},      {"'A'+1", true, 0x42},          {"FSIZE*FSIZE", true, 16},
      {"0FFFFh+2", true, 1},         {"1 SHL 16", true, 0},
      {"later+1", false, 0},         {"1/0", false, 0},              {"1 +", false, 0},
      {"(1", false, 0},              {"1 2", false, 0},              {"", false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint16_t value = 0;
    std::string why;
    EXPECT_EQ(value_of(c.text, value, why), c.known);
    if (c.known) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ValueEvaluator, SaysWhichTermIsNotKnown) {
  std::uint16_t value = 0;
  std::string why;
  EXPECT_FALSE(value_of("FSIZE + later", value, why));
  EXPECT_EQ(why, "later has no value known here");
  // Cleared so that the next check can't see the first message.
  why.clear();
  // FSIZE-4 is 0, and MOD by zero is reported as a division.
  EXPECT_FALSE(value_of("8 MOD (FSIZE-4)", value, why));
  EXPECT_EQ(why, "a division by zero");
}

}  // namespace
