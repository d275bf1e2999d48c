// Assembles one instruction statement at a time through the dispatcher, on a
// fresh record at a chosen address with the console captured, and reads back
// what the statement left: code bytes, error bits, counter advance, console.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

using Bytes = std::vector<std::uint8_t>;

struct Assembled {
  Bytes code;            // the code bytes the record stands for (by OpType)
  std::uint16_t errors;  // the record's ErrorFlags
  bool unresolved;
  std::uint16_t advance;  // how far the location counter moved
  std::uint32_t counted;  // errors counted while the statement ran
  std::string console;    // what it printed
};

inline std::string hex_bytes(const Bytes& bytes) {
  std::string text;
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
    text += digits;
  }
  return text;
}

constexpr std::uint16_t ORIGIN = 0x0100;

// The console lines of the findings, as the user sees them.
constexpr const char* NO_LINE = "";
constexpr const char* EXPECTED_LINE = "Error: operand expected\n";
constexpr const char* UNEXPECTED_LINE = "Error: unexpected operand\n";
constexpr const char* ILLEGAL_LINE = "Error: illegal operand\n";
constexpr const char* TOO_MANY_LINE = "Error: too many operands\n";
constexpr const char* TOO_FAR_LINE = "Error: attempt to branch too far\n";

constexpr bool RESOLVED = false;
constexpr bool UNRESOLVED = true;

// One statement with its answers: the code the record holds, its error bit
// (counted once when set), the console line, how far the counter moved.
struct StatementCase {
  const char* line;
  Bytes code;
  std::uint16_t errors;
  const char* console;
  std::uint16_t advance;
  bool unresolved;
  std::uint16_t address = ORIGIN;
};

// A statement at `address` whose name is defined only after it: pass 1, then
// the line `definition` (a label alone or an EQU line) with the counter at
// `definition_address`, then pass 2 on the record that pass 1 left.
struct TwoPassCase {
  const char* line;
  const char* definition;
  std::uint16_t definition_address;
  Bytes pass1_code;
  std::uint16_t advance;  // the same in both passes
  Bytes pass2_code;
  std::uint16_t pass2_errors;
  const char* pass2_console;
  bool pass2_unresolved = false;
  std::uint16_t address = ORIGIN;
};

class StatementTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    target_sfr_table = &sfr_table_8032();
    (void)start_record_list();
  }

  // Pass 1 of `line` at `address` on a new record.
  Assembled assemble(const std::string& line, std::uint16_t address = ORIGIN) {
    current_record = allocate_record();
    return dispatch(line, address, 1);
  }
  // The same statement again on the record that pass 1 left, as pass 2 does.
  Assembled reassemble(const std::string& line, std::uint16_t address = ORIGIN) { return dispatch(line, address, 2); }

  // Assembles the case in pass 1 and checks every answer; `extra_counts` are
  // errors counted outside the handler (a fourth operand).
  void check(const StatementCase& expected, std::uint32_t extra_counts = 0) {
    SCOPED_TRACE(expected.line);
    Assembled result = assemble(expected.line, expected.address);
    EXPECT_EQ(hex_bytes(result.code), hex_bytes(expected.code));
    EXPECT_EQ(result.errors, expected.errors);
    EXPECT_EQ(result.console, expected.console);
    EXPECT_EQ(result.advance, expected.advance);
    EXPECT_EQ(result.unresolved, expected.unresolved);
    EXPECT_EQ(result.counted, (expected.errors ? 1u : 0u) + extra_counts);
  }

  // Pass 1 holds the space silently; pass 2 gives the final code and makes
  // (and counts) the findings that need the value.
  void check_two_passes(const TwoPassCase& expected) {
    SCOPED_TRACE(expected.line);
    labels.clear();
    equates.clear();
    Assembled first = assemble(expected.line, expected.address);
    EXPECT_EQ(hex_bytes(first.code), hex_bytes(expected.pass1_code));
    EXPECT_TRUE(first.unresolved);
    EXPECT_EQ(first.errors, 0);
    EXPECT_EQ(first.counted, 0u);
    EXPECT_EQ(first.console, NO_LINE);
    EXPECT_EQ(first.advance, expected.advance);

    LineRecord* statement = current_record;
    current_record = allocate_record();
    location_counter = expected.definition_address;
    (void)dispatch_statement(expected.definition, 1);
    current_record = statement;

    Assembled second = reassemble(expected.line, expected.address);
    EXPECT_EQ(hex_bytes(second.code), hex_bytes(expected.pass2_code));
    EXPECT_EQ(second.unresolved, expected.pass2_unresolved);
    EXPECT_EQ(second.errors, expected.pass2_errors);
    EXPECT_EQ(second.counted, expected.pass2_errors ? 1u : 0u);
    EXPECT_EQ(second.console, expected.pass2_console);
    EXPECT_EQ(second.advance, expected.advance);
  }

  static void define_label(const char* name, std::uint16_t value) {
    ASSERT_EQ(::define_label(name, value), SYMBOL_DONE) << name;
  }
  static void define_equate(const char* name, const char* text) {
    ASSERT_EQ(::define_equate(name, text), SYMBOL_DONE) << name;
  }

 private:
  Assembled dispatch(const std::string& line, std::uint16_t address, int pass) {
    current_record->address = address;
    location_counter = address;
    const std::uint32_t count_before = error_count;
    ConsoleCapture capture;
    EXPECT_EQ(dispatch_statement(line.c_str(), pass), DISPATCH_INSTRUCTION) << line;
    const std::string printed = capture.take();

    Assembled result;
    const LineRecord& record = *current_record;
    if (record.OpType >= OPTYPE_CODE1 && record.OpType <= OPTYPE_CODE3) {
      result.code.push_back(record.first_byte);
      for (int i = 1; i < record.OpType; ++i) result.code.push_back(record.operand_bytes[i - 1]);
    }
    result.errors = record.errors;
    result.unresolved = record.unresolved != 0;
    result.advance = static_cast<std::uint16_t>(location_counter - address);
    result.counted = error_count - count_before;
    result.console = printed;
    return result;
  }
};
