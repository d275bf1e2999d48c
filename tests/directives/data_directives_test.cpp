// db, dw, equ and org through the dispatcher, as a source line reaches them.
#include "directives/data_directives.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace {

// Above zero, so that a counter reset to 0 or moved back by org can be told from one left alone.
constexpr std::uint16_t START = 0x0100;

// A fresh program with one record at START, console captured.
class DataDirectives : public ProgramStateTest {
 protected:
  // The work sits in two named functions so that the table tests can end one statement and start
  // the next between rows.
  void SetUp() override { start_statement(); }
  void TearDown() override { end_statement(); }

  void start_statement() {
    reset_whole_program();
    target_sfr_table = &sfr_table_8032();
    start_record_list()->address = START;
    location_counter = START;
    line_number = 7;
    capture = std::make_unique<ConsoleCapture>();
  }
  void end_statement() {
    capture.reset();
    reset_whole_program();
  }

  // Dispatches `line` in `pass` and returns what it printed.
  std::string dispatch(const std::string& line, int pass = 1) {
    // The result is kept in a member because the function already returns the printed text. Taking
    // the text also empties the capture, so each call returns only what its own line printed.
    last_result = dispatch_statement(line.c_str(), pass);
    return capture->take();
  }

  // The length comes from first_byte, which holds the byte count in a data record. An empty result
  // can mean another record type, no block or a count of 0, so callers that care check record_data
  // themselves.
  std::vector<std::uint8_t> data_bytes() const {
    const std::uint8_t* bytes = record_data(current_record);
    if (current_record->OpType != OPTYPE_DATA || !bytes) return {};
    return {bytes, bytes + current_record->first_byte};
  }

  // A second reading of the record's line, as pass 2 does it.
  std::string redispatch(const std::string& line) {
    // Pass 1 left the counter behind the data. After "db 1,2,3" it stands at 0x103 and has to go
    // back to 0x100, or the second reading would end at 0x106.
    location_counter = current_record->address;
    return dispatch(line, 2);
  }

  std::unique_ptr<ConsoleCapture> capture;
  int last_result = 0;
};

std::string repeated_items(int count, const char* item) {
  std::string items;
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + std::string(item);
  return items;
}

struct Case {
  std::string line;
  std::uint8_t optype;
  std::vector<std::uint8_t> bytes;  // the data block; empty when there is none
  // Can be above zero while there are no bytes: "db 256" reserves 1 byte but stays unresolved and
  // has no block.
  std::uint8_t count;               // first_byte
  std::uint8_t unresolved;
  std::uint16_t errors;
  // Can exceed the number of bits in errors: "org 1,2,3,4" sets one bit and counts 2.
  std::uint32_t counted;  // error_count after the line
  std::uint16_t counter;  // location_counter after the line
  const char* console;
};

const std::vector<std::uint8_t> NONE;

// The rows fix several rules that are easy to break. A comma or semicolon splits the line even
// inside quotes, so "a,b" in quotes is an error. Empty items are skipped. A db value outside one
// byte, such as 256 or -1, is left unresolved without an error, while dw takes -1 as FF FF. Words
// are stored high byte first, so 1234h gives 12 34. An equ without a name prints its message but
// counts no error.
TEST_F(DataDirectives, StatementsLeaveTheirRecordCounterAndConsole) {
  // clang-format off
  const Case cases[] = {
      {"db 1,2,3", OPTYPE_DATA, {1, 2, 3}, 3, 0, 0, 0, START + 3, "*"},
      {"db \"AB\",0", OPTYPE_DATA, {0x41, 0x42, 0}, 3, 0, 0, 0, START + 3, "*"},
      {"db 'A'", OPTYPE_DATA, {0x41}, 1, 0, 0, 0, START + 1, "*"},
      {"db \"a\\\"b\"", OPTYPE_DATA, {0x61, 0x22, 0x62}, 3, 0, 0, 0, START + 3, "*"},
      {"db \"a\\\\b\"", OPTYPE_DATA, {0x61, 0x5C, 0x62}, 3, 0, 0, 0, START + 3, "*"},
      {"db \"a\\x\"", OPTYPE_DATA, {0x61, 0x78}, 2, 0, 0, 0, START + 2, "*"},
      {"db \"a\"b\"", OPTYPE_DATA, {0x61}, 1, 0, 0, 0, START + 1, "*"},
      {"db \"\"", OPTYPE_DATA, NONE, 0, 0, 0, 0, START, "*"},
      {"db \"abc", OPTYPE_DATA, NONE, 0, 0, TOO_MANY_OPERANDS, 1, START, ""},
      {"db \"a,b\"", OPTYPE_DATA, NONE, 0, 0, TOO_MANY_OPERANDS, 1, START, ""},
      {"db \"a;b\"", OPTYPE_DATA, NONE, 0, 0, TOO_MANY_OPERANDS, 1, START, ""},
      {"db 1,,2", OPTYPE_DATA, {1, 2}, 2, 0, 0, 0, START + 2, "*"},
      {"db  1 + 2 , \"ab\" ", OPTYPE_DATA, {3, 0x61, 0x62}, 3, 0, 0, 0, START + 3, "*"},
      {"db 256", OPTYPE_DATA, NONE, 1, 1, 0, 0, START + 1, "*"},
      {"db -1", OPTYPE_DATA, NONE, 1, 1, 0, 0, START + 1, "*"},
      {"db 1,later,3", OPTYPE_DATA, NONE, 3, 1, 0, 0, START + 3, "*"},
      {"db later,\"abc", OPTYPE_DATA, NONE, 0, 1, TOO_MANY_OPERANDS, 1, START, ""},
      {"db", OPTYPE_NONE, NONE, 0, 0, OPERAND_EXPECTED, 1, START, ""},
      {"db ,, ; nothing", OPTYPE_NONE, NONE, 0, 0, OPERAND_EXPECTED, 1, START, ""},
      {"db " + repeated_items(126, "7"), OPTYPE_DATA, std::vector<std::uint8_t>(126, 7), 126, 0, 0, 0, START + 126, "*"},
      {"db \"" + std::string(250, 'z') + "\"", OPTYPE_DATA, std::vector<std::uint8_t>(250, 'z'), 250, 0, 0, 0,
       START + 250, "*"},
      {"dw 1234h", OPTYPE_DATA, {0x12, 0x34}, 2, 0, 0, 0, START + 2, ""},
      {"dw -1", OPTYPE_DATA, {0xFF, 0xFF}, 2, 0, 0, 0, START + 2, ""},
      {"dw 1,,0ABCDh", OPTYPE_DATA, {0x00, 0x01, 0xAB, 0xCD}, 4, 0, 0, 0, START + 4, ""},
      {"dw \"ab\"", OPTYPE_DATA, NONE, 2, 1, 0, 0, START + 2, ""},
      {"dw", OPTYPE_NONE, NONE, 0, 0, OPERAND_EXPECTED, 1, START, ""},
      {"dw " + repeated_items(126, "1"), OPTYPE_DATA, [] {
         std::vector<std::uint8_t> words;
         // Each word 1 is the bytes 0 and 1, so 126 words make 252 bytes, which still fits the
         // 8-bit count.
         for (int i = 0; i < 126; ++i) words.insert(words.end(), {0, 1});
         return words;
       }(), 252, 0, 0, 0, START + 252, ""},
      {"org 8000h", OPTYPE_NONE, NONE, 0, 0, 0, 0, 0x8000, ""},
      {"org 0", OPTYPE_NONE, NONE, 0, 0, 0, 0, 0x0000, ""},
      {"org", OPTYPE_NONE, NONE, 0, 0, OPERAND_EXPECTED, 1, START, ""},
      {"org 1,2", OPTYPE_NONE, NONE, 0, 0, TOO_MANY_OPERANDS, 1, START, ""},
      {"org 1,2,3", OPTYPE_NONE, NONE, 0, 0, TOO_MANY_OPERANDS, 1, START, ""},
      {"org 1,2,3,4", OPTYPE_NONE, NONE, 0, 0, TOO_MANY_OPERANDS, 2, START, ""},
      {"org later", OPTYPE_NONE, NONE, 0, 1, 0, 0, START, ""},
      {"equ 5", OPTYPE_NONE, NONE, 0, 0, 0, 0, START, "F_2 ERROR \n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    end_statement();
    start_statement();
    std::string printed = dispatch(c.line);
    // Lines with errors are also reported as directives; the error shows only in the record and
    // the count.
    EXPECT_EQ(last_result, DISPATCH_DIRECTIVE);
    EXPECT_EQ(current_record->OpType, c.optype);
    EXPECT_EQ(current_record->first_byte, c.count);
    EXPECT_EQ(data_bytes(), c.bytes);
    if (c.optype == OPTYPE_DATA && c.bytes.empty()) {
      // data_bytes returns an empty list for a missing block and for a zero count alike, so the
      // missing block is checked here.
      EXPECT_EQ(record_data(current_record), nullptr);
    }
    EXPECT_EQ(current_record->unresolved, c.unresolved);
    EXPECT_EQ(current_record->errors, c.errors);
    EXPECT_EQ(error_count, c.counted);
    EXPECT_EQ(location_counter, c.counter);
    EXPECT_EQ(printed, c.console);
  }
}

TEST_F(DataDirectives, OrgSetsTheRecordAddressAndLine) {
  (void)dispatch("org 2000h");
  // org overwrites the address START that the record was given.
  EXPECT_EQ(current_record->address, 0x2000);
  EXPECT_EQ(current_record->line, 7u);
  // An origin below the counter is taken as well: the counter moves back.
  (void)dispatch("org 10h");
  EXPECT_EQ(location_counter, 0x10);
  EXPECT_EQ(current_record->address, 0x10);
}

// "later" is unknown in pass 1 and is put into the label table by hand with the value 0x42, as if
// a line further down had defined it. The same line is then read again as pass 2.
TEST_F(DataDirectives, ForwardItemsResolveInPassTwo) {
  struct Forward {
    const char* line;
    std::vector<std::uint8_t> bytes;
    std::uint16_t counter;  // after pass 2
  };
  // clang-format off
  const Forward forwards[] = {
      {"db 1,later,\"x\"", {1, 0x42, 'x'}, START + 3},
      {"dw later,5", {0x00, 0x42, 0x00, 0x05}, START + 4},
      {"org later", {}, 0x42},
  };
  // clang-format on
  for (const Forward& f : forwards) {
    SCOPED_TRACE(f.line);
    end_statement();
    start_statement();
    (void)dispatch(f.line);
    ASSERT_EQ(current_record->unresolved, 1);
    // Saved now because redispatch sets the counter back before it reads the line again.
    std::uint16_t counter_after_pass_one = location_counter;
    char name[] = "later";
    ASSERT_EQ(labels.insert_label(name, 0x42, 0), SYMBOL_DONE);

    (void)redispatch(f.line);
    EXPECT_EQ(current_record->unresolved, 0);
    EXPECT_EQ(current_record->errors, 0);
    EXPECT_EQ(data_bytes(), f.bytes);
    EXPECT_EQ(location_counter, f.counter);
    // db and dw hold the same space in both passes.
    if (f.line[0] == 'd') {
      // If the sizes differed, labels behind the line would have moved between the passes: "dw
      // later,5" must end at 0x104 both times. org is left out, since its counter stays at START
      // in pass 1 and reaches 0x42 only in pass 2.
      EXPECT_EQ(counter_after_pass_one, f.counter);
    }
  }
}

TEST_F(DataDirectives, DbWritesItsStarInEveryPass) {
  EXPECT_EQ(dispatch("db undefined"), "*");
  EXPECT_EQ(redispatch("db undefined"), "*");
  EXPECT_EQ(current_record->unresolved, 1);
  EXPECT_EQ(record_data(current_record), nullptr);
  // One byte stays reserved even though the name was never found and no block exists.
  EXPECT_EQ(current_record->first_byte, 1);
}

TEST_F(DataDirectives, ALabelGetsTheCounterFromBeforeTheDirective) {
  (void)dispatch("start: org 200h");
  (void)dispatch("data: db 1,2");
  std::uint16_t value = 0;
  char start[] = "start";
  char data[] = "data";
  ASSERT_EQ(labels.lookup_label(start, &value, 0), SYMBOL_DONE);
  // The label keeps 0x100, although org on the same line moves the counter to 0x200.
  EXPECT_EQ(value, START);
  ASSERT_EQ(labels.lookup_label(data, &value, 0), SYMBOL_DONE);
  // The second line starts where org left the counter, and its two bytes then take it to 0x202.
  EXPECT_EQ(value, 0x200);
  EXPECT_EQ(location_counter, 0x202);
}

TEST_F(DataDirectives, TheDirectiveReplacesLabelBitsExceptAnUnresolvedOrg) {
  (void)dispatch("1bad: db 1");
  // db writes its own errors word over the bit for the bad label, but the error has already been
  // counted.
  EXPECT_EQ(current_record->errors, 0);
  EXPECT_EQ(error_count, 1u);
  (void)dispatch("2bad: org later");
  // An org that cannot be resolved yet leaves the label's bit in place. The count goes on from the
  // first line, hence 2 below.
  EXPECT_EQ(current_record->errors, ILLEGAL_LABEL);
  EXPECT_EQ(current_record->unresolved, 1);
  EXPECT_EQ(error_count, 2u);
}

TEST_F(DataDirectives, ASecondEquOfANameIsADuplicate) {
  EXPECT_EQ(dispatch("x equ 5"), "");
  EXPECT_EQ(dispatch("x equ 6"), "label already exists\n");
  EXPECT_EQ(current_record->errors, DUPLICATE_LABEL);
  EXPECT_EQ(error_count, 1u);
  char name[] = "x";
  char text[TEXT_SIZE];
  ASSERT_EQ(equates.lookup_equate(name, text, 0), SYMBOL_DONE);
  // The first definition stays, and it is kept as text, not as a number.
  EXPECT_STREQ(text, "5");
}

}  // namespace
