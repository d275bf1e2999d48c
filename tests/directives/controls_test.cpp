// The six controls through the dispatcher: the options they set, the records
// they leave, and the files #include opens.
#include "directives/controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/console.h"
#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "source/source_stack.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace {

// SetUp builds the source stack with this size, and the full-stack test fills it to the same
// number. The main file takes one place, so 15 more files fill it.
constexpr int STACK_CAPACITY = 16;

// A record with stale fields, a source stack holding one main file, and the
// console captured.
class Controls : public ProgramStateTest {
 protected:
  // The record starts with values that no control may leave behind: expect_control_record wants 0
  // where this puts 0x55 and 1, so a control that forgot to write a field would fail. The capture
  // starts before main.asm is opened, so whatever the opening prints goes there too.
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-controls");
    target_sfr_table = &sfr_table_8032();
    // The list has to exist before the next lines write through current_record.
    start_record_list()->first_byte = 0x55;
    current_record->unresolved = 1;
    current_record->errors = DUPLICATE_LABEL;
    // Not zero, so a control that cleared the counter would show up as well as one that advanced
    // it.
    location_counter = 0x0300;
    write_file(dir + "/main.asm", "nop\n");
    write_file(dir + "/inc.asm", "included line\n");
    make_source_stack(STACK_CAPACITY);
    capture = std::make_unique<ConsoleCapture>();
    ASSERT_NE(open_file(dir + "/main.asm"), nullptr);
  }
  // The console is given back before the program state is torn down, and the folder goes last,
  // once the base class has finished.
  void TearDown() override {
    capture.reset();
    ProgramStateTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  static SourceFile* open_file(const std::string& path) { return source_stack->open(path.c_str()); }

  int dispatch(const std::string& line) { return dispatch_statement(line.c_str(), 1); }

  std::string printed() { return capture->text(); }

  // Every control leaves this, whatever its finding.
  void expect_control_record(std::uint16_t errors) {
    // The caller passes the whole errors word and it is compared for equality, so the
    // DUPLICATE_LABEL bit from SetUp must be gone even when the control reports an error of its
    // own.
    EXPECT_EQ(current_record->OpType, OPTYPE_CONTROL);
    EXPECT_EQ(current_record->first_byte, 0);
    EXPECT_EQ(current_record->unresolved, 0);
    EXPECT_EQ(current_record->errors, errors);
    EXPECT_EQ(location_counter, 0x0300);
  }

  std::string dir;
  std::unique_ptr<ConsoleCapture> capture;
};

// One row of the option table. The pointer names the global that the control should change, so one
// loop can serve every option.
struct OptionCase {
  const char* line;
  std::int16_t* option;
  std::int16_t before;
  std::int16_t after;
  std::uint16_t errors;
  // Errors counted, not bits set: "#object a,b,c,d" sets the single bit UNEXPECTED_OPERAND but
  // counts 2.
  std::uint32_t counted;
};

// In each row the option starts at a value other than the expected one, so a control that did
// nothing would fail. The second #list row goes from 2 down to 1, which shows that the level is
// set and not merely raised.
TEST_F(Controls, OptionControlsSetTheirOptionEvenWithAnOperand) {
  // clang-format off
  const OptionCase cases[] = {
      {"#case", &case_sensitive, 0, 1, 0, 0},
      {"#CASE ; a comment", &case_sensitive, 0, 1, 0, 0},
      {"#case x", &case_sensitive, 0, 1, UNEXPECTED_OPERAND, 1},
      {"#nocase", &case_sensitive, 1, 0, 0, 0},
      {"#NoCase 1,2", &case_sensitive, 1, 0, UNEXPECTED_OPERAND, 1},
      {"#list", &list_level, 0, 1, 0, 0},
      {"#list", &list_level, 2, 1, 0, 0},
      {"#list a,b,c", &list_level, 0, 1, UNEXPECTED_OPERAND, 1},
      {"#object", &object_enabled, 0, 1, 0, 0},
      {"#object a,b,c,d", &object_enabled, 0, 1, UNEXPECTED_OPERAND, 2},
      {"#symbol", &symbols_enabled, 0, 1, 0, 0},
      {"#symbol yes", &symbols_enabled, 0, 1, UNEXPECTED_OPERAND, 1},
  };
  // clang-format on
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row needs its own record and an error count from zero. The old value of the option is
    // stored after SetUp, so that nothing in the setup can overwrite it.
    TearDown();
    SetUp();
    *c.option = c.before;
    EXPECT_EQ(dispatch(c.line), DISPATCH_CONTROL);
    EXPECT_EQ(*c.option, c.after);
    expect_control_record(c.errors);
    EXPECT_EQ(error_count, c.counted);
  }
}

// The lookups pass the current case_sensitive, so each one searches in the mode that the last
// control set. "#case x" is reported for its operand but still switches the mode.
TEST_F(Controls, CaseDecidesHowTheFollowingLabelsAreStored) {
  (void)dispatch("#case x");
  (void)dispatch("Loop");
  std::uint16_t value = 0;
  char lower[] = "loop";
  // "Loop" was stored as written, so under #case the spelling "loop" does not find it.
  EXPECT_EQ(labels.lookup_label(lower, &value, case_sensitive), SYMBOL_ABSENT);
  (void)dispatch("#nocase");
  (void)dispatch("Again");
  char upper[] = "AGAIN";
  // Under #nocase "Again" is found as "AGAIN".
  EXPECT_EQ(labels.lookup_label(upper, &value, case_sensitive), SYMBOL_DONE);
}

// The line "lbl: #case" is taken as an instruction whose op code is unknown, and the blank in "#
// case" also keeps it from being a control. The option has to stay 0 in both cases.
TEST_F(Controls, AControlAfterALabelOrWithABlankIsNoControl) {
  EXPECT_EQ(dispatch("lbl: #case"), DISPATCH_INSTRUCTION);
  EXPECT_EQ(current_record->errors, ILLEGAL_OP_CODE);
  EXPECT_EQ(case_sensitive, 0);
  EXPECT_NE(dispatch("# case"), DISPATCH_CONTROL);
  EXPECT_EQ(case_sensitive, 0);
}

TEST_F(Controls, IncludeReadsTheNamedFileNext) {
  EXPECT_EQ(dispatch("#include   " + dir + "/inc.asm   ; trimmed"), DISPATCH_CONTROL);
  expect_control_record(0);
  EXPECT_EQ(error_count, 0u);
  EXPECT_EQ(source_stack->depth, 2);
  // The newline directly after the name shows that the blanks and the comment behind it were cut
  // off.
  EXPECT_NE(printed().find("opening file " + dir + "/inc.asm\n"), std::string::npos);
  char line[256];
  ASSERT_NE(source_stack->read_line(line, sizeof line), nullptr);
  // The next line read comes from the included file; main.asm would have given "nop".
  EXPECT_STREQ(line, "included line\n");
}

// The operands are joined straight onto "#include", so a row that has any text brings its own
// leading blank.
struct IncludeCase {
  std::string operands;
  std::uint16_t errors;
  std::uint32_t counted;
};

TEST_F(Controls, IncludeFailuresOpenNothing) {
  // clang-format off
  const IncludeCase cases[] = {
      {"", OPERAND_EXPECTED, 1},
      {" ; only a comment", OPERAND_EXPECTED, 1},
      {" " + dir + "/missing.asm", ILLEGAL_OPERAND, 1},
      {" \"" + dir + "/inc.asm\"", ILLEGAL_OPERAND, 1},  // quotes stay in the name
      {" " + dir + "/inc.asm," + dir + "/inc.asm", TOO_MANY_OPERANDS, 1},
      {" " + dir + "/inc.asm,b,c,d", TOO_MANY_OPERANDS, 2},
  };
  // clang-format on
  for (const IncludeCase& c : cases) {
    SCOPED_TRACE(c.operands);
    TearDown();
    SetUp();
    EXPECT_EQ(dispatch("#include" + c.operands), DISPATCH_CONTROL);
    expect_control_record(c.errors);
    EXPECT_EQ(error_count, c.counted);
    // Only main.asm is still open, so a refused include adds no level.
    EXPECT_EQ(source_stack->depth, 1);
  }
}

TEST_F(Controls, IncludeIntoAFullStackIsAnIllegalOperand) {
  for (int level = 1; level < STACK_CAPACITY; ++level) {
    // Every level gets a name of its own, because a file that is already open cannot be opened
    // again.
    std::string name = dir + "/level" + std::to_string(level) + ".asm";
    write_file(name, "");
    ASSERT_NE(open_file(name), nullptr);
  }
  // Makes sure the refusal below comes from a full stack and not from a file that failed to open
  // earlier.
  ASSERT_EQ(source_stack->depth, STACK_CAPACITY);
  (void)dispatch("#include " + dir + "/inc.asm");
  // inc.asm exists, so the lack of room is the only reason left. It is reported with the same bit
  // as a missing file.
  expect_control_record(ILLEGAL_OPERAND);
  EXPECT_EQ(error_count, 1u);
  EXPECT_EQ(source_stack->depth, STACK_CAPACITY);
}

}  // namespace
