// The listing pass on hand-made record lists: the paths that no source
// reaches through the passes (a record of no known kind, a source that
// shrank after pass 1).
#include "output/listing.h"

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

// Each test opens a source, starts the record list and then adds one record per statement. That
// order matters because add_record writes into current_record, which start_list sets.
class ListingPass : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-listing");
    // An empty name would put the test's files at the root, as in /source.asm.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    ProgramStateTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // The main file open at its end, as pass 2 leaves it.
  void open_source(const std::string& text) {
    std::string path = dir + "/source.asm";
    write_file(path, text);
    make_source_stack(16);
    // Console output during the opening goes to a file of its own, so it cannot mix with the text
    // the tests compare.
    ASSERT_TRUE(console_redirect_to((dir + "/opening").c_str()));
    ASSERT_TRUE(source_stack->open(path.c_str()));
    console_reset();
  }
  // Appends a statement record before the spare record at the end.
  LineRecord* add_record(std::uint8_t op_type, std::uint32_t line, std::uint16_t address) {
    // Fills the spare that current_record points at and links a new spare behind it. The caller
    // gets the filled record back and can still set its first_byte.
    LineRecord* record = current_record;
    record->OpType = op_type;
    record->line = line;
    record->address = address;
    record->next = allocate_record();
    current_record = record->next;
    return record;
  }
  void start_list() { (void)start_record_list(); }

  std::string dir;
};

TEST_F(ListingPass, RecordOfNoKnownKindShowsTheMessagesAndTheWalkGoesOn) {
  open_source("\tnop\n\tbogus\n\tnop\n");
  start_list();
  LineRecord* first = add_record(OPTYPE_CODE1, 1, 0);
  first->first_byte = 0x00;
  // The unknown record shares address 1 with the record after it, as if it took no bytes.
  add_record(0x07, 2, 1);
  LineRecord* last = add_record(OPTYPE_CODE1, 3, 1);
  last->first_byte = 0xE4;

  display_level = 1;
  list_level = 2;
  listing_file = std::fopen((dir + "/source.lst").c_str(), "w");
  ASSERT_TRUE(listing_file);
  std::strcpy(listing_name, "source.lst");
  ASSERT_TRUE(console_redirect_to((dir + "/console").c_str()));
  EXPECT_EQ(listing_pass(), 0);
  console_reset();
  // Closing flushes the buffered listing, which is read back below.
  std::fclose(listing_file);
  listing_file = nullptr;

  const std::string before = "     1  0000 00     \tnop\n";
  const std::string after = "     3  0001 E4     \tnop\n\n\n";
  // The two messages differ: the listing file's names 82h and has a space before its newline, the
  // console's has neither.
  EXPECT_EQ(read_file(dir + "/source.lst"),
            before + "ERROR : OpType must be 0, 1, 2, 3, 80h, 81h, or 82h \n\tbogus\n" + after);
  std::string console = read_file(dir + "/console");
  EXPECT_NE(
      console.find(before + "ERROR : OpType must be 0, 1, 2, 3, 80h or 81h\n\tbogus\n" + "     3  0001 E4     \tnop\n"),
      std::string::npos)
      << console;
}

TEST_F(ListingPass, SourceEndingBeforeARecordsLineIsFatal) {
  open_source("\tnop\n");
  start_list();
  add_record(OPTYPE_CODE1, 1, 0);
  add_record(OPTYPE_CODE1, 4, 1);  // pass 1 saw a fourth line
  display_level = 1;
  std::string console_path = dir + "/console";
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "r", stdin)) std::abort();
        if (!console_redirect_to(console_path.c_str())) std::abort();
        (void)listing_pass();
      },
      ::testing::ExitedWithCode(1), "");
  // The listing ran in a child process, so its output is checked through the file. The first
  // record must be listed before the error.
  std::string console = read_file(console_path);
  EXPECT_NE(console.find("     1  0000 00     \tnop\nError: cannot read from file\nProgram terminates\n"),
            std::string::npos)
      << console;
}

}  // namespace
