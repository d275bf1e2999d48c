#include "symbols/evaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace {

constexpr int FAILS = -1;

enum Operation { WORD, BYTE, TERM, NUMBER, NUMBER_BYTE };

struct Case {
  Operation operation;
  std::string text;
  int expected;  // FAILS, or the value
};

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string nested(int depth, const std::string& core) { return repeated("(", depth) + core + repeated(")", depth); }

// The low 16 bits of a digit string, computed independently of the evaluator.
int modulo_65536(const std::string& digits, int base) {
  unsigned long long value = 0;
  for (char c : digits)
    value = (value * base + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10)) % 65536;
  return static_cast<int>(value);
}

class EvaluatorTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    target_sfr_table = &sfr_table_8032();
    label("start", 0x1234);
    label("x", 0x0102);
    label("y", 0);
    equate("expr", "2+3");
    equate("neg", "-1");
  }
  static void label(const std::string& name, std::uint16_t value) {
    ASSERT_EQ(define_label(name, value), SYMBOL_DONE) << name;
  }
  static void equate(const std::string& name, const std::string& text) {
    ASSERT_EQ(define_equate(name, text), SYMBOL_DONE) << name;
  }

  // The result as FAILS or the value; the place must be left alone on failure.
  static int run(Operation operation, const std::string& text) {
    constexpr std::uint16_t UNTOUCHED = 0xA5A5;
    std::uint16_t word = UNTOUCHED;
    std::uint8_t byte = 0xA5;
    int result = 0;
    switch (operation) {
      case WORD: result = evaluate_word(text.c_str(), &word); break;
      case TERM: result = evaluate_term(text.c_str(), &word); break;
      case NUMBER: result = parse_number(text.c_str(), &word); break;
      case BYTE: result = evaluate_byte(text.c_str(), &byte); break;
      case NUMBER_BYTE: result = parse_byte(text.c_str(), &byte); break;
    }
    if (result != EVAL_OK) {
      EXPECT_EQ(result, EVAL_FAILED) << text;
      EXPECT_EQ(word, UNTOUCHED) << "failure wrote the value: " << text;
      EXPECT_EQ(byte, 0xA5) << "failure wrote the byte: " << text;
      return FAILS;
    }
    return (operation == BYTE || operation == NUMBER_BYTE) ? byte : word;
  }

  static void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string shown =
          c.text.size() > 60 ? c.text.substr(0, 60) + "... (" + std::to_string(c.text.size()) + ")" : c.text;
      EXPECT_EQ(run(c.operation, c.text), c.expected) << '"' << shown << '"';
    }
  }
};

// Labels start 1234h, x 0102h, y 0; EQU expr "2+3", neg "-1"; the 8032 names.
TEST_F(EvaluatorTest, ExpressionsGiveTheirValuesOrFail) {
  // clang-format off
  check({
      // Numbers.
      {WORD, "5", 0x5}, {WORD, "0ffh", 0xFF}, {WORD, "ffh", FAILS}, {WORD, "101b", 0x5}, {WORD, "12b", FAILS},
      {WORD, "17o", 0xF}, {WORD, "10d", 0xA}, {WORD, "0x1fh", 0x1F}, {WORD, "0X1FH", 0x1F}, {WORD, "70000", 0x1170},
      {WORD, "-5", 0xFFFB}, {WORD, "+5", 0x5}, {WORD, "0xh", FAILS}, {WORD, "h", FAILS}, {WORD, "-", FAILS},
      {WORD, "1e", FAILS}, {NUMBER, " 5", FAILS}, {NUMBER, "5", 5}, {NUMBER, "", FAILS}, {NUMBER, "-0fh", FAILS},
      {NUMBER, "\r5", FAILS}, {NUMBER, "+-5", FAILS}, {NUMBER, "5 h", FAILS}, {NUMBER, "- 5", FAILS},
      {NUMBER, "5\t", FAILS}, {NUMBER, "0 x1fh", FAILS}, {NUMBER, "0ff\nh", FAILS}, {NUMBER, "1 0b", FAILS},
      // Character constants.
      {WORD, "'a'", 0x61}, {WORD, "'''", 0x27}, {WORD, "'a'+1", 0x62}, {WORD, "'+'", 0x2B}, {WORD, "'+'+1", FAILS},
      {WORD, "' '", 0x20},
      // Names.
      {WORD, "START", 0x1234}, {WORD, "acc", 0xE0}, {WORD, "ACC", 0xE0}, {WORD, "ac", 0xD6}, {WORD, "expr*2", 0xA},
      {WORD, "neg+1", 0}, {WORD, "acc.7", 0xE7}, {WORD, "nothing", FAILS}, {TERM, "  start\t", 0x1234},
      {TERM, "1+1", FAILS}, {TERM, "expr", 5},
      // Order of operations.
      {WORD, "2+3*4", 0xE}, {WORD, "2*3+4", 0xA}, {WORD, "1 + 2 * 3", 7}, {WORD, "100/10/2", 5}, {WORD, "8/2/2", 2},
      {WORD, "7/2*2", 6}, {WORD, "2*3/4", 1}, {WORD, "10-2-3", 5}, {WORD, "256*256", 0}, {WORD, "0-1", 0xFFFF},
      {WORD, "65535+1", 0},
      // Groups.
      {WORD, "(1+2)*3", 9}, {WORD, "((1+2))*3", 9}, {WORD, "2*(3+4)*5", 0x46}, {WORD, "3*(2+1)", 9},
      {WORD, "1-(-2)", 3}, {WORD, "2(3)", 0x17}, {WORD, "(1)+(2)*(3)", 7},
      // Functions.
      {WORD, "low(start)", 0x34}, {WORD, "high(start)", 0x12}, {WORD, "LOW (start)", 0x34},
      {WORD, "high(low(start))", 0}, {WORD, "1+low(start)", 0x35}, {WORD, "low(258)+1", 3}, {WORD, "(low(258))", 2},
      {WORD, "5+(low(258))", 7}, {WORD, "2*(low(x))", 4}, {WORD, "1 + high\t(start)", 0x13},
      // Signs.
      {WORD, "-x", 0xFEFE}, {WORD, "- x", 0xFEFE}, {WORD, "-x+1", 0xFEFF}, {WORD, "-(x)", 0xFEFE}, {WORD, "+5+1", 6},
      {WORD, "2+-3", FAILS}, {WORD, "5+", FAILS}, {WORD, "5 +", FAILS},
      // Failures.
      {WORD, "", FAILS}, {WORD, " \t\n ", FAILS}, {WORD, "*5", FAILS}, {WORD, "5*", FAILS}, {WORD, "/5", FAILS},
      {WORD, "x/y", FAILS}, {WORD, "(1", FAILS}, {WORD, "()", FAILS}, {WORD, "1 2", FAILS}, {WORD, "1)", FAILS},
      {WORD, ")1(", FAILS},
      // Bytes.
      {BYTE, "0ffh", 0xFF}, {BYTE, "100h", FAILS}, {BYTE, "-1", FAILS}, {BYTE, "low(start)", 0x34},
      {NUMBER_BYTE, "7", 7}, {NUMBER_BYTE, "r7", FAILS}, {NUMBER_BYTE, "256", FAILS}, {NUMBER_BYTE, "acc", FAILS},
  });
  // clang-format on
}

TEST_F(EvaluatorTest, NumbersWinOverNamesAndEquNamesOverLabelsOverSfrNames) {
  label("10d", 0x7777);  // not a label a source could define, but the order shows
  label("psw", 0x4444);
  label("both", 0x1111);
  equate("both", "0bbh");
  // The EQU name is taken even when its text fails: the label is not tried.
  label("hidden", 0x2222);
  equate("hidden", "undefined_name");
  check({{WORD, "10d", 0xA},
         {WORD, "psw", 0x4444},
         {WORD, "both", 0xBB},
         {WORD, "p", 0xD0},
         {WORD, "hidden", FAILS},
         {WORD, "hidden+1", FAILS},
         {TERM, "hidden", FAILS}});

  // Case-sensitive names are matched exactly; SFR names never are.
  case_sensitive = 1;
  check({{WORD, "START", FAILS}, {WORD, "start", 0x1234}, {WORD, "ACC", 0xE0}, {WORD, "Expr*2", FAILS}});

  // Without a target chip no SFR name is known.
  target_sfr_table = nullptr;
  check({{WORD, "acc", FAILS}, {WORD, "start", 0x1234}});
}

TEST_F(EvaluatorTest, NestingOfGroupsAndEquTextsIsBounded) {
  // A chain of EQU names: chain1 names chain2 ... chainN names 7.
  for (int i = 1; i <= 70; ++i) equate("chain" + std::to_string(i), i == 70 ? "7" : "chain" + std::to_string(i + 1));
  equate("self", "self");
  equate("ping", "pong+1");
  equate("pong", "(ping)");
  equate("deep", nested(MAX_EVALUATION_DEPTH - 1, "5"));
  // Every level names its successor twice: 2^k expansions without a budget.
  for (int i = 1; i <= 40; ++i)
    equate("twice" + std::to_string(i), i == 40 ? "1" : repeated("+twice" + std::to_string(i + 1), 2));
  for (int i = 1; i <= 10; ++i) equate("fan" + std::to_string(i), i == 10 ? "1" : "fan" + std::to_string(i + 1) + "*2");
  // clang-format off
  check({
      {WORD, nested(MAX_EVALUATION_DEPTH, "1"), 1},
      {WORD, nested(MAX_EVALUATION_DEPTH + 1, "1"), FAILS},
      {WORD, nested(200, "1"), FAILS},
      {WORD, repeated("(", 200) + "1", FAILS},
      {WORD, "chain7", 7},  // 64 EQU texts deep
      {WORD, "chain6", FAILS},
      {WORD, "(chain8)", 7},
      {WORD, "(chain7)", FAILS},
      {WORD, "deep", 5},
      {WORD, "(deep)", FAILS},
      {WORD, "self", FAILS},
      {WORD, "self+1", FAILS},
      {WORD, "ping", FAILS},
      {WORD, "twice1", FAILS},
      {WORD, "fan1", 0x200},
      // Groups side by side are removed one after another, not nested.
      {WORD, repeated("(1)+", 63) + "(1)", 64},
      {WORD, repeated("(" + nested(60, "1") + ")+", 3) + "1", 4},
  });
  // clang-format on
}

TEST_F(EvaluatorTest, BadInputFailsCleanlyOrGivesTheWholeValue) {
  const std::string long_name(200, 'n');
  label(long_name, 0x4321);
  equate(std::string(200, 'e'), long_name + "*2");
  label("m", 0xFFFF);
  label("q", 0xFF);
  label("\xe9t\xe9", 0x00E9);
  label("high", 0x0100);
  const std::string nines(300, '9');
  const std::string digits = "123456789012345678901234567890";
  // clang-format off
  check({
      // Operands of operators only.
      {WORD, repeated("(", 255), FAILS}, {WORD, repeated(")", 255), FAILS}, {WORD, repeated("*", 255), FAILS},
      {WORD, repeated("/", 255), FAILS}, {WORD, repeated("+", 255), FAILS}, {WORD, repeated("-", 255), FAILS},
      {WORD, repeated("()", 127) + "(", FAILS}, {WORD, repeated("+-*/()", 42) + "+-*", FAILS},
      {WORD, repeated("'", 255), FAILS}, {WORD, repeated("(*", 127) + "(", FAILS},
      // Rewritten texts are used whole: 85 groups of three characters become
      // 425 digits, 64 products of three characters become 64 five-digit terms.
      {WORD, repeated("(m)", 85), modulo_65536(repeated("65535", 85), 10)},
      {WORD, repeated("q*q+", 63) + "q*q", (64 * 65025) % 65536},
      {WORD, repeated("(m)", 170), FAILS},  // far beyond an operand: fails, never overruns
      // Names of 200 characters.
      {WORD, long_name, 0x4321}, {WORD, long_name + "+1", 0x4322}, {WORD, "low(" + long_name + ")", 0x21},
      {WORD, std::string(200, 'e'), 0x8642}, {WORD, std::string(199, 'n'), FAILS}, {WORD, long_name + "n", FAILS},
      // Bytes of 80h and more.
      {BYTE, "80h", 0x80}, {BYTE, "0ffh", 0xFF}, {WORD, "'\x80'", 0xFF80}, {WORD, "'\xff'", 0xFFFF},
      {BYTE, "'\xff'", FAILS}, {WORD, "\xe9t\xe9", 0xE9}, {WORD, "\xe9t\xe9*2", 0x1D2}, {NUMBER, "\xb9", FAILS},
      {WORD, "\xe0" "cc", FAILS}, {WORD, "1\xb2", FAILS},
      // Division by zero.
      {WORD, "5/0", FAILS}, {WORD, "0/0", FAILS}, {WORD, "5/(1-1)", FAILS}, {WORD, "5/low(256)", FAILS},
      {WORD, "x/y+1", FAILS},
      // Digit strings of any length keep their low 16 bits.
      {WORD, "4294967295", 0xFFFF}, {WORD, "4294967296", 0}, {WORD, "4294967297", 1}, {WORD, nines, modulo_65536(nines, 10)},
      {WORD, digits + "d", modulo_65536(digits, 10)}, {WORD, "-" + digits, (65536 - modulo_65536(digits, 10)) % 65536},
      {WORD, repeated("1", 100) + "b", 0xFFFF}, {WORD, "0" + repeated("f", 60) + "h", 0xFFFF},
      {WORD, repeated("7", 40) + "o", modulo_65536(repeated("7", 40), 8)}, {WORD, nines + "+1", (modulo_65536(nines, 10) + 1) % 65536},
      // A sign next to "*" or "/": at the start it belongs to the first term;
      // after an operator it fails, as in sums.
      {WORD, "-2*3", 0xFFFA}, {WORD, "- 2*3", 0xFFFA}, {WORD, "-8/2", 0x7FFC}, {WORD, "+8/2", 4},
      {WORD, "-x*2", 0xFDFC}, {WORD, "neg*2", 0xFFFE}, {WORD, "(-2*3)", 0xFFFA}, {WORD, "1+(-2*3)", 0xFFFB},
      {WORD, "-2*3*2", 0xFFF4}, {WORD, "2*-3", FAILS}, {WORD, "2+-3*4", FAILS}, {WORD, "2*+3", FAILS},
      {WORD, "2/-1", FAILS}, {WORD, "2**3", FAILS}, {WORD, "2-*3", FAILS}, {WORD, "*5/2", FAILS},
      {WORD, "-*5", FAILS}, {WORD, "2*(-3)", 0xFFFA}, {WORD, "2*-(3)", FAILS},
      // A function word counts only right before its group.
      {WORD, "low+(258)", FAILS}, {WORD, "low x(258)", FAILS}, {WORD, "high-(1)", 0xFF}, {WORD, "high(258)", 1},
      {WORD, "lowx(1)", FAILS},
  });
  // clang-format on
}

}  // namespace
