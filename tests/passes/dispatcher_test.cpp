/*
 * Feeds single source lines to dispatch_statement and checks both the kind of statement it returns
 * and what it leaves in the shared program state: the current record, the error count, the
 * operands, and the label and equate tables. The fixture starts from a fresh state with the
 * location counter at 100h and captures the console, so messages can be compared too. A call
 * writes its errors into current_record, so tests that follow several statements may allocate a
 * new record between calls. The second argument is the pass number. check_label is also tested
 * directly, without a statement around it.
 */
#include "passes/dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "passes/line_record.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace {

class DispatcherTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    target_sfr_table = &sfr_table_8032();
    location_counter = 0x100;
    (void)start_record_list();
    capture = std::make_unique<ConsoleCapture>();
  }
  void TearDown() override {
    capture.reset();
    ProgramStateTest::TearDown();
  }
  std::string console() { return capture->take(); }
  static bool is_label(const char* name, std::uint16_t* value) {
    char buffer[256];
    std::strcpy(buffer, name);
    return labels.lookup_label(buffer, value, case_sensitive) == SYMBOL_DONE;
  }
  // The buffer starts as <absent>, so an equate whose text is empty reads differently from one the
  // lookup never wrote.
  static std::string equate(const char* name) {
    char buffer[256], text[256] = "<absent>";
    std::strcpy(buffer, name);
    (void)equates.lookup_equate(buffer, text, case_sensitive);
    return text;
  }

  std::unique_ptr<ConsoleCapture> capture;
};

// errors is what the record holds at the end, while counted is the growth of error_count. They can
// disagree: "1abc: nop" counts its bad label once, yet the instruction leaves 0 in the record.
struct DispatchCase {
  const char* line;
  int result;
  std::uint16_t errors;
  std::uint32_t counted;
  const char* label;  // a label the line must have entered at 0100h, or null
};

TEST_F(DispatcherTest, StatementShapes) {
  // clang-format off
  const DispatchCase cases[] = {
      {"loop: djnz r7,loop", DISPATCH_INSTRUCTION, 0, 0, "loop"},
      {"loop djnz r7,loop", DISPATCH_INSTRUCTION, 0, 0, "loop"},
      {"loop:djnz r7,loop", DISPATCH_INSTRUCTION, 0, 0, "loop"},
      {"here:", DISPATCH_LABEL_ONLY, 0, 0, "here"},
      {"nopx", DISPATCH_LABEL_ONLY, 0, 0, "nopx"},
      {"nopx a", DISPATCH_INSTRUCTION, ILLEGAL_OP_CODE, 1, nullptr},
      {"1abc", DISPATCH_LABEL_ONLY, ILLEGAL_LABEL, 1, nullptr},
      {"1abc: nop", DISPATCH_INSTRUCTION, 0, 1, "1abc"},
      {"1abc bogus", DISPATCH_INSTRUCTION, ILLEGAL_OP_CODE, 2, nullptr},
      {"#foo", DISPATCH_LABEL_ONLY, ILLEGAL_LABEL, 1, nullptr},
      {"# case", DISPATCH_INSTRUCTION, ILLEGAL_OP_CODE, 2, nullptr},
      {"lbl: #case", DISPATCH_INSTRUCTION, ILLEGAL_OP_CODE, 1, nullptr},
      {"#CASE ; switched on", DISPATCH_CONTROL, 0, 0, nullptr},
      {"   ; only a comment", DISPATCH_EMPTY, 0, 0, nullptr},
      {",,:,", DISPATCH_EMPTY, 0, 0, nullptr},
      {"tab: db 1,2", DISPATCH_DIRECTIVE, 0, 0, "tab"},
      {"db \"a;b\"", DISPATCH_DIRECTIVE, TOO_MANY_OPERANDS, 1, nullptr},
      {"start: org 200h", DISPATCH_DIRECTIVE, 0, 0, "start"},
      {"MOV A,#1", DISPATCH_INSTRUCTION, 0, 0, nullptr},
  };
  // clang-format on
  for (const DispatchCase& c : cases) {
    // Each row gets a fresh state, on top of the SetUp and TearDown that the framework runs
    // itself. Without it the second row defining loop would be a duplicate label, and error_count
    // would add up across rows.
    SetUp();
    int result = dispatch_statement(c.line, 1);
    EXPECT_EQ(result, c.result) << c.line;
    // An empty line does not write to the record, so its errors are not compared.
    if (result != DISPATCH_EMPTY) {
      EXPECT_EQ(current_record->errors, c.errors) << c.line;
    }
    EXPECT_EQ(error_count, c.counted) << c.line;
    std::uint16_t value = 0;
    if (c.label) {
      EXPECT_TRUE(is_label(c.label, &value)) << c.line;
      EXPECT_EQ(value, 0x100) << c.line;
    }
    TearDown();
  }
}

TEST_F(DispatcherTest, CommentOnlyLineLeavesTheRecordAsItWas) {
  // These values would be lost if the record were cleared before the line is found to hold no
  // statement.
  current_record->errors = 0x1234;
  current_record->OpType = OPTYPE_CODE2;
  EXPECT_EQ(dispatch_statement("\t; nothing here\n", 1), DISPATCH_EMPTY);
  EXPECT_EQ(current_record->errors, 0x1234);
  EXPECT_EQ(current_record->OpType, OPTYPE_CODE2);
}

TEST_F(DispatcherTest, DuplicatesKeepTheFirstDefinitionAndReportOnce) {
  (void)dispatch_statement("twice: nop", 1);
  // Moving the counter makes an overwritten label visible: it would read 200h instead of 100h.
  location_counter = 0x200;
  current_record = allocate_record();
  (void)dispatch_statement("twice: db 1", 1);
  EXPECT_EQ(current_record->errors, 0);  // db's own value replaces the label bit
  EXPECT_EQ(error_count, 1u);
  std::uint16_t value = 0;
  EXPECT_TRUE(is_label("twice", &value));
  EXPECT_EQ(value, 0x100);
  current_record = allocate_record();
  (void)dispatch_statement("twice", 1);
  // A label alone on its line runs no handler, so the duplicate bit stays in the record.
  EXPECT_EQ(current_record->errors, DUPLICATE_LABEL);
  EXPECT_EQ(console(), "label already exists\n*label already exists\n");
  // Pass 2 enters nothing and reports no duplicate.
  current_record = allocate_record();
  (void)dispatch_statement("twice: nop", 2);
  EXPECT_EQ(error_count, 2u);
}

TEST_F(DispatcherTest, EquTextsAreTheWholeRestOfTheLine) {
  EXPECT_EQ(dispatch_statement("pair equ 1, 2 ; a comment", 1), DISPATCH_DIRECTIVE);
  EXPECT_EQ(equate("pair"), "1, 2");
  EXPECT_EQ(current_record->OpType, OPTYPE_NONE);
  // An equ produces no code, but its record still takes the location counter.
  EXPECT_EQ(current_record->address, 0x100);
  EXPECT_EQ(dispatch_statement("nothing equ", 1), DISPATCH_DIRECTIVE);
  EXPECT_EQ(equate("nothing"), "");
  EXPECT_EQ(dispatch_statement("1st equ 3", 1), DISPATCH_DIRECTIVE);
  EXPECT_EQ(current_record->errors, ILLEGAL_LABEL);  // no handler replaces it
  // An illegal name is flagged but still entered with its text.
  EXPECT_EQ(equate("1st"), "3");
  (void)dispatch_statement("pair equ 9", 1);
  EXPECT_EQ(current_record->errors, DUPLICATE_LABEL);
  EXPECT_EQ(equate("pair"), "1, 2");
  EXPECT_EQ(dispatch_statement("equ 5", 1), DISPATCH_DIRECTIVE);
  EXPECT_EQ(error_count, 2u);
  // The illegal name 1st printed nothing; the first message belongs to the second pair.
  EXPECT_EQ(console(), "label already exists\nF_2 ERROR \n");
}

TEST_F(DispatcherTest, OperandsAreSplitAtCommasAndTrimmed) {
  (void)dispatch_statement("mov ,  a ,,#1 ,", 1);
  // Commas that touch, lead or trail make no operand, so only a and #1 remain. A blank between two
  // commas does make an empty one, as the first row below shows.
  EXPECT_EQ(operand_count, 2);
  EXPECT_STREQ(operand1, "a");
  EXPECT_STREQ(operand2, "#1");
  EXPECT_STREQ(operand3, "");
  EXPECT_EQ(error_count, 0u);

  struct Split {
    const char* statement;
    int count;
    const char* operands[3];
  };
  // clang-format off
  const Split splits[] = {
      {"mov a, ,b", 3, {"a", "", "b"}},           // a piece of blanks is an operand
      {"mov a, \nb", 3, {"a", "", "b"}},         // a line feed separates, and is no leading blank
      {"mov\t\ta ,\t1 + 2\t", 2, {"a", "1 + 2", ""}},
      {"mov a,\rb\r", 2, {"a", "\rb\r", ""}},   // a carriage return is text
      {"mov ,,,", 0, {"", "", ""}},
      {"mov a,b,c,,, ", 3, {"a", "b", "c"}},     // separators and blanks after the third are no fourth
  };
  // clang-format on
  for (const Split& split : splits) {
    (void)dispatch_statement(split.statement, 1);
    EXPECT_EQ(operand_count, split.count) << split.statement;
    // Unused operands must come back empty. The row of bare commas follows one that filled two
    // operands, so stale text would show here.
    EXPECT_STREQ(operand1, split.operands[0]) << split.statement;
    EXPECT_STREQ(operand2, split.operands[1]) << split.statement;
    EXPECT_STREQ(operand3, split.operands[2]) << split.statement;
  }
  // Drops whatever the rows above counted, so that the 2 below belongs to the next statement
  // alone.
  error_count = 0;

  (void)dispatch_statement("mov a,b,c,d,e", 1);
  // Five operands give this marker instead of a count of 5, and the first three are still stored.
  EXPECT_EQ(operand_count, MORE_THAN_THREE_OPERANDS);
  EXPECT_STREQ(operand3, "c");
  EXPECT_EQ(current_record->errors, TOO_MANY_OPERANDS);
  EXPECT_EQ(error_count, 2u);  // the splitter's count and the handler's
}

// check_label edits the word in place, removing one final colon, and returns 0 for a legal name.
// With "x::" one colon remains, which makes the name illegal.
TEST_F(DispatcherTest, CheckLabel) {
  struct Case {
    const char* word;
    int expected;
    const char* after;
  };
  // clang-format off
  const Case cases[] = {
      {"loop:", 0, "loop"}, {"a.b_c9", 0, "a.b_c9"}, {"9lives", ILLEGAL_LABEL, "9lives"},
      {"x::", ILLEGAL_LABEL, "x:"}, {"#x", ILLEGAL_LABEL, "#x"}, {"caf\xe9", ILLEGAL_LABEL, "caf\xe9"},
  };
  // clang-format on
  for (const Case& c : cases) {
    char word[32];
    // The word must be a writable copy, since check_label may shorten it.
    std::strcpy(word, c.word);
    EXPECT_EQ(check_label(word), c.expected) << c.word;
    EXPECT_STREQ(word, c.after);
  }
}

}  // namespace
