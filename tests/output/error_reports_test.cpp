/*
 * Checks the error texts on the console, in the listing and in the error file, and the address
 * lines of the map file. Helpers in the fixture send the output for one set of error bits to a
 * file in a temporary folder and return what was written. The error bits and the running line
 * number come from a line record, while file names and lines within a file come from the global
 * source stack, so tests prepare that stack before they write entries or map lines. The open files
 * are globals as well, shared with the functions under test.
 */
#include "output/error_reports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/console.h"
#include "driver/options.h"
#include "passes/line_record.h"
#include "source/source_stack.h"
#include "support/program_state.h"
#include "support/test_support.h"

namespace {

class ErrorReports : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-errors");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    ProgramStateTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Takes the pointer by reference so that the global itself becomes null; the writers then see
  // that no file is open.
  static void close(std::FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
  }

  std::string console_of(void (*action)(std::uint16_t), std::uint16_t errors) {
    std::string path = dir + "/console";
    EXPECT_TRUE(console_redirect_to(path.c_str()));
    action(errors);
    console_reset();
    return read_file(path);
  }
  std::string listing_of(std::uint16_t errors) {
    std::string path = dir + "/listing";
    std::FILE* file = std::fopen(path.c_str(), "w");
    fprint_error_flags(file, errors);
    // Closing flushes the text, so it has to come before the read.
    std::fclose(file);
    return read_file(path);
  }
  // An error file receiving one entry for a record with `errors` at `line`.
  std::string entry_of(std::uint16_t errors, std::uint32_t line) {
    std::string path = dir + "/entries";
    // Mode "w" empties the file, so the result holds this one entry even after earlier calls.
    error_file = std::fopen(path.c_str(), "w");
    LineRecord record{};
    record.errors = errors;
    record.line = line;
    write_error_entry(&record);
    close(error_file);
    return read_file(path);
  }
  // Opens `path` on the source stack (created on first use) and reads `lines`
  // lines of it.
  void open_and_read(const std::string& path, int lines) {
    // The stack is kept between calls, so a second file opens on top of the first, the way an
    // include does.
    if (!source_stack) make_source_stack(16);
    std::string console_path = dir + "/opening";
    ASSERT_TRUE(console_redirect_to(console_path.c_str()));  // "opening file ..." goes here
    ASSERT_TRUE(source_stack->open(path.c_str()));
    console_reset();
    char buffer[256];
    // Reading is what moves the file's line number on: after 7 reads, map lines show 000007.
    for (int i = 0; i < lines; ++i) ASSERT_TRUE(source_stack->read_line(buffer, sizeof buffer));
  }
  std::string source(const std::string& name, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "\tnop\n";
    std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
  }

  std::string dir;
};

struct FlagCase {
  std::uint16_t bit;
  const char* text;
};

// clang-format off
const FlagCase flag_cases[] = {
    {DUPLICATE_LABEL, "Duplicate Label"},
    {ILLEGAL_LABEL, "Illegal Label"},
    {UNEXPECTED_OPERAND, "Unexpected Operand(s)"},
    {OPERAND_EXPECTED, "Operand Expected"},
    {ILLEGAL_OPERAND, "Illegal Operand"},
    {TOO_MANY_OPERANDS, "Too Many Operands"},
    {BRANCH_OUT_OF_BOUNDS, "Attempt to Branch Out of Bounds"},
    {ILLEGAL_OP_CODE, "Illegal Op Code"},
    {UNRESOLVED_OPERAND, "Unresolved Operand(s)"},
    {UNDECODABLE_LINE, "Undecodable Line"},
};
// clang-format on

TEST_F(ErrorReports, EachBitHasItsLineOnConsoleAndInListingAndItsTextInTheErrorFile) {
  make_source_stack(16);  // nothing open: the head has an empty name and line 0
  for (const FlagCase& c : flag_cases) {
    std::string line = std::string("***** Error:\t     ") + c.text + "\n";
    EXPECT_EQ(console_of(print_error_flags, c.bit), line) << c.text;
    EXPECT_EQ(listing_of(c.bit), line) << c.text;
    EXPECT_EQ(entry_of(c.bit, 3), std::string(" \t     0 \t     3 ") + c.text + "\n") << c.text;
  }
}

TEST_F(ErrorReports, SeveralBitsComeLowestFirstAndUnknownBitsAreNotReported) {
  // 0x8400 sets two bits that have no text. The branch error is named second here but is expected
  // first, because the order follows the bit values.
  const std::uint16_t errors = UNRESOLVED_OPERAND | BRANCH_OUT_OF_BOUNDS | 0x8400;
  const std::string lines =
      "***** Error:\t     Attempt to Branch Out of Bounds\n"
      "***** Error:\t     Unresolved Operand(s)\n";
  EXPECT_EQ(console_of(print_error_flags, errors), lines);
  EXPECT_EQ(listing_of(errors), lines);
  EXPECT_EQ(console_of(print_error_flags, 0), "");
  EXPECT_EQ(listing_of(0xFC00), "");
}

TEST_F(ErrorReports, EntryHeadNamesTheInnermostFileAndContinuesWithOneTextPerLine) {
  // A name of 127 characters, the longest the source stack keeps.
  std::string main_path = dir + "/" + std::string(127 - dir.size() - 1 - 4, 'm') + ".asm";
  // The folder, a slash, the run of m's and ".asm" add up to 127, which needs a folder name of at
  // most 122 characters.
  ASSERT_EQ(main_path.size(), 127u);
  write_file(main_path, "\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n");
  open_and_read(main_path, 12);
  EXPECT_EQ(entry_of(ILLEGAL_OPERAND, 12), main_path + " \t    12 \t    12 Illegal Operand\n");

  std::string include_path = source("inner.inc", 3);
  open_and_read(include_path, 3);
  // The two numbers differ inside an include: 3 is the line in inner.inc and 15 the running line,
  // 12 of the main file plus 3. The second text stands on its own line without a head.
  EXPECT_EQ(entry_of(UNRESOLVED_OPERAND | BRANCH_OUT_OF_BOUNDS, 15),
            include_path + " \t     3 \t    15 Attempt to Branch Out of Bounds\nUnresolved Operand(s)\n");
}

TEST_F(ErrorReports, NoEntryForARecordWithoutReportableErrors) {
  make_source_stack(16);
  EXPECT_EQ(entry_of(0, 4), "");
  // A bit without a text counts as no error, so not even a head is written.
  EXPECT_EQ(entry_of(0x0400, 4), "");
  LineRecord record{};
  record.errors = ILLEGAL_OPERAND;
  write_error_entry(&record);  // no error file open: nothing happens
}

TEST_F(ErrorReports, MapNamesEachFileWhenTheInstructionsChangeFile) {
  std::string main_path = source("main.asm", 8);
  std::string include_path = source("part.inc", 2);
  std::string map_path = dir + "/map";
  map_file = std::fopen(map_path.c_str(), "w");
  reset_map_file_name();
  LineRecord record{};
  // Sets only the address and leaves record.line at 0, so the line numbers expected below must
  // come from the source stack.
  auto map_at = [&](std::uint16_t address) {
    record.address = address;
    write_map_line(&record);
  };

  open_and_read(main_path, 7);
  map_at(0x0100);
  map_at(0x0101);
  open_and_read(include_path, 2);
  map_at(0xABCD);
  source_stack->close_top();
  map_at(0x0200);
  reset_map_file_name();  // a new listing pass names its first file again
  map_at(0x0300);
  // Closed before the file is read back, so that buffered lines are in it.
  close(map_file);

  EXPECT_EQ(read_file(map_path), "#" + main_path + "\n0100  000007\n0101  000007\n" + "#" + include_path +
                                     "\nABCD  000002\n" + "#" + main_path + "\n0200  000007\n" + "#" + main_path +
                                     "\n0300  000007\n");
}

}  // namespace
