// The Intel HEX writer over record lists built by hand: record cuts, breaks,
// checksums, and where the lines go.
#include "output/hex_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/options.h"
#include "passes/line_record.h"
#include "support/program_state.h"
#include "support/test_support.h"

namespace {

// One source statement in short form, from which build() makes a line record.
struct Statement {
  std::uint8_t optype;
  std::uint16_t address;
  std::vector<std::uint8_t> bytes;  // code bytes, or the data block
  bool has_block = true;            // OPTYPE_DATA only: false when unresolved
};

// The OpType of an instruction is its byte count, so this takes one to three bytes: {0x02, 0x12,
// 0x34} gets OpType 3.
Statement code(std::uint16_t address, std::vector<std::uint8_t> bytes) {
  return {static_cast<std::uint8_t>(bytes.size()), address, bytes};
}
Statement data(std::uint16_t address, std::vector<std::uint8_t> bytes) { return {OPTYPE_DATA, address, bytes}; }
Statement no_code(std::uint8_t optype, std::uint16_t address) { return {optype, address, {}}; }

std::vector<std::uint8_t> counting_bytes(int count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

// The lines of `text`, each with its "\n".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Takes in the newline itself; a last piece without one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Every byte of a record line, checksum included, sums to 0 modulo 256.
bool checksum_holds(const std::string& line) {
  // The shortest record, ":00000001FF\n", has 12 characters: the colon, eight digits of head, two
  // of checksum and the newline.
  if (line.size() < 12 || line[0] != ':' || line.back() != '\n') return false;
  unsigned long sum = 0;
  // Steps over pairs of hex digits from just after the colon and stops before the newline. For
  // ":01000000FF00" the sum is 01h + FFh = 100h, which leaves 0.
  for (std::size_t i = 1; i + 1 < line.size(); i += 2) sum += std::stoul(line.substr(i, 2), nullptr, 16);
  return (sum & 0xFF) == 0;
}

// Records chained as the passes leave them, ending in a spare record; the
// object file, its name and the console go to a temporary folder.
class HexWriter : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-hex");
    // The name goes into the program's global buffer, from which the writer's message and
    // open_object_file() take it.
    std::snprintf(object_name, FILE_NAME_SIZE, "%s", (dir + "/prog.obj").c_str());
    capture = std::make_unique<ConsoleCapture>();
  }
  void TearDown() override {
    // The capture ends before the program state is torn down and the folder removed, the reverse
    // of the order in SetUp().
    capture.reset();
    ProgramStateTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Fills the current spare record and then appends a new one, so the list always ends in a record
  // no statement filled. That one is made to look like a three-byte instruction at 7777h: a writer
  // that went one record too far would show it in its output.
  void build(const std::vector<Statement>& statements) {
    record_list = current_record = allocate_record();
    for (const Statement& s : statements) {
      LineRecord* record = current_record;
      record->OpType = s.optype;
      record->address = s.address;
      if (s.optype == OPTYPE_DATA) {
        // For data, first_byte holds the length of the block and not a code byte, which limits a
        // statement to 255 bytes. An unresolved one keeps its length but has no block; {9, 9} then
        // stands for two zero bytes.
        record->first_byte = static_cast<std::uint8_t>(s.bytes.size());
        if (s.has_block && !s.bytes.empty()) {
          std::uint8_t* block = attach_data_block(record, static_cast<std::uint16_t>(s.bytes.size()));
          std::memcpy(block, s.bytes.data(), s.bytes.size());
        }
      } else if (!s.bytes.empty()) {
        record->first_byte = s.bytes[0];
        // The opcode is in first_byte, so byte i of the statement lands in operand_bytes[i - 1].
        for (std::size_t i = 1; i < s.bytes.size(); ++i) record->operand_bytes[i - 1] = s.bytes[i];
      }
      current_record = record->next = allocate_record();
    }
    // The spare record: its fields must never be looked at.
    current_record->OpType = OPTYPE_CODE3;
    current_record->address = 0x7777;
  }

  // -o as the driver opens it.
  void open_object_file() {
    // The writer needs both the flag and an open file: later tests set one without the other and
    // expect no object output.
    object_enabled = 1;
    object_file = std::fopen(object_name, "w");
    ASSERT_NE(object_file, nullptr);
  }

  std::string object_text() const { return read_file(object_name); }
  std::string console_text() { return capture->text(); }
  std::string writing_line() const { return std::string("writing file ") + object_name + " to disk\n"; }

  // Writes `statements` to a fresh object file and returns it.
  std::string write(const std::vector<Statement>& statements) {
    build(statements);
    open_object_file();
    // The return value is 0 in all these tests, also when nothing is written.
    EXPECT_EQ(write_hex_file(), 0);
    EXPECT_EQ(object_file, nullptr);  // closed, and the driver knows it
    return object_text();
  }

  std::string dir;
  std::unique_ptr<ConsoleCapture> capture;
};

// The two data statements share a record because the second starts where the first ends, 0100h + 3
// = 0103h; the jump to 0200h starts a new one. The first checksum follows from 05h + 01h + 00h +
// 00h + C6h for the letters + 46h for 12h and 34h = 112h, and 100h - 12h = EEh.
TEST_F(HexWriter, WorkedExampleBreaksAtTheSecondOrg) {
  EXPECT_EQ(write({
                no_code(OPTYPE_NONE, 0x0100),  // org 100h
                data(0x0100, {0x41, 0x42, 0x43}),
                data(0x0103, {0x12, 0x34}),
                no_code(OPTYPE_NONE, 0x0200),  // org 200h
                data(0x0200, {0xFF}),
            }),
            ":050100004142431234EE\n"
            ":01020000FFFE\n"
            ":00000001FF\n");
  EXPECT_EQ(console_text(), writing_line());
}

// A record ends at 16 bytes, at a gap in the addresses, at FFFFh or at the end of the list, but
// not at a statement's edge. In the case of the split statement, the record from 0040h has room up
// to 004Fh, so 74h closes it and its operand 55h opens the next at 0050h.
TEST_F(HexWriter, RecordsAreCutAtSixteenBytesBreaksAndTheEnd) {
  struct Case {
    const char* name;
    std::vector<Statement> statements;
    const char* object;
  };
  // clang-format off
  const Case cases[] = {
      {"16 contiguous bytes: one full record and no short one",
       {data(0x0000, counting_bytes(16))},
       ":10000000000102030405060708090A0B0C0D0E0F78\n"
       ":00000001FF\n"},
      {"17 contiguous bytes: the 17th in a record 16 higher",
       {data(0x0000, counting_bytes(17))},
       ":10000000000102030405060708090A0B0C0D0E0F78\n"
       ":0100100010DF\n"
       ":00000001FF\n"},
      {"full records count from where the run began, not from multiples of 16",
       {data(0x0003, counting_bytes(17))},
       ":10000300000102030405060708090A0B0C0D0E0F75\n"
       ":0100130010DC\n"
       ":00000001FF\n"},
      {"one statement's bytes run on into the next record",
       {code(0x0040, {0x02, 0x12, 0x34}), code(0x0043, {0x02, 0x12, 0x34}), code(0x0046, {0x02, 0x12, 0x34}),
        code(0x0049, {0x02, 0x12, 0x34}), code(0x004C, {0x02, 0x12, 0x34}), code(0x004F, {0x74, 0x55}),
        code(0x0051, {0x00})},
       ":1000400002123402123402123402123402123474D4\n"
       ":02005000550059\n"
       ":00000001FF\n"},
      {"an org back to 0 ends the run at 0100h and starts one at 0000h",
       {code(0x0100, {0x02, 0x12, 0x34}), code(0x0103, {0x00}), no_code(OPTYPE_NONE, 0x0000),
        code(0x0000, {0x00})},
       ":0401000002123400B3\n"
       ":0100000000FF\n"
       ":00000001FF\n"},
      {"labels, controls and an org to the running address do not break the run",
       {code(0x0000, {0x00}), no_code(OPTYPE_LABEL, 0x0001), no_code(OPTYPE_CONTROL, 0x0001),
        no_code(OPTYPE_NONE, 0x0001), code(0x0001, {0x00})},
       ":020000000000FE\n"
       ":00000001FF\n"},
      {"space held without code leaves a gap",
       {code(0x0000, {0x00}), no_code(OPTYPE_NONE, 0x0001), code(0x0003, {0x00})},
       ":0100000000FF\n"
       ":0100030000FC\n"
       ":00000001FF\n"},
      {"an unresolved data statement is written as zero bytes",
       {data(0x0000, {0x01}), Statement{OPTYPE_DATA, 0x0001, {9, 9}, false}, data(0x0003, {0x02})},
       ":0400000001000002F9\n"
       ":00000001FF\n"},
      {"a sum of 100h gives the checksum 00", {data(0x0000, {0xFF})}, ":01000000FF00\n:00000001FF\n"},
      {"bytes that run past FFFFh go on in a record at 0000h",
       {data(0xFFFE, {0x01, 0x02, 0x03, 0x04})},
       ":02FFFE000102FE\n"
       ":020000000304F7\n"
       ":00000001FF\n"},
      {"only labels and controls: just the end record",
       {no_code(OPTYPE_LABEL, 0x0000), no_code(OPTYPE_CONTROL, 0x0000), no_code(OPTYPE_NONE, 0x0000)},
       ":00000001FF\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case fresh program state, an empty console and a new folder. The pair keeps the
    // calls balanced, as the framework has already run SetUp() and will run TearDown() after the
    // last case.
    TearDown();
    SetUp();
    EXPECT_EQ(write(c.statements), c.object);
  }
}

TEST_F(HexWriter, ADataStatementOf255BytesGivesFifteenFullRecordsAndOneShort) {
  std::vector<std::string> lines = lines_of(write({data(0x0000, counting_bytes(255))}));
  // 255 bytes are 15 records of 16 and one of 15; the end record makes 17 lines.
  ASSERT_EQ(lines.size(), 17u);
  for (int i = 0; i < 15; ++i) {
    // Nine characters and the terminating null: ":10", four digits of address and "00".
    char head[10];
    std::snprintf(head, sizeof head, ":10%04X00", i * 16);
    EXPECT_EQ(lines[i].substr(0, 9), head);
    // 1 for the colon, 8 for the head, 32 for 16 data bytes, 2 for the checksum and 1 for the
    // newline.
    EXPECT_EQ(lines[i].size(), 44u);
    EXPECT_TRUE(checksum_holds(lines[i])) << lines[i];
  }
  // 0Fh bytes at 15 * 16 = 240 = 00F0h; since the data counts up from 0, its first byte is F0h as
  // well.
  EXPECT_EQ(lines[15].substr(0, 9), ":0F00F000");
  EXPECT_EQ(lines[15].substr(9, 4), "F0F1");
  EXPECT_TRUE(checksum_holds(lines[15])) << lines[15];
  EXPECT_EQ(lines[16], ":00000001FF\n");
}

// Differs from the last case of the table above, where a label and a control in the list are
// enough to bring out the end record.
TEST_F(HexWriter, OnlyOrgAndEquRecordsWriteNothing) {
  build({no_code(OPTYPE_NONE, 0x0000), no_code(OPTYPE_NONE, 0x8000)});
  open_object_file();
  display_level = 1;
  EXPECT_EQ(write_hex_file(), 0);
  // Not even the end record, and the file is left for the driver to close.
  EXPECT_NE(object_file, nullptr);
  // The writer did not close the file, so the test does, which also flushes it before the text is
  // read. The null keeps a closed pointer out of the shared state.
  std::fclose(object_file);
  object_file = nullptr;
  EXPECT_EQ(object_text(), "");
  EXPECT_EQ(console_text(), writing_line());
}

TEST_F(HexWriter, DisplayAloneCopiesTheLinesToTheConsole) {
  build({data(0x0000, {0xFF})});
  display_level = 1;
  EXPECT_EQ(write_hex_file(), 0);
  // The "writing file" line is absent because no object file is in play, and the display adds an
  // empty line after the end record.
  EXPECT_EQ(console_text(), ":01000000FF00\n:00000001FF\n\n");
}

TEST_F(HexWriter, DisplayAndObjectFileGetTheSameLines) {
  build({data(0x1234, {0x01, 0x02})});
  open_object_file();
  display_level = 2;
  EXPECT_EQ(write_hex_file(), 0);
  EXPECT_EQ(object_text(), ":021234000102B5\n:00000001FF\n");
  // On the console the "writing file" line comes first, then the same lines as in the file, then
  // the empty line.
  EXPECT_EQ(console_text(), writing_line() + object_text() + "\n");
}

TEST_F(HexWriter, ObjectControlWithoutAnOpenFileWritesNoFile) {
  build({data(0x0000, {0xFF})});
  object_enabled = 1;  // #object, but the command line had no -o
  EXPECT_EQ(write_hex_file(), 0);
  EXPECT_EQ(console_text(), "");
  EXPECT_FALSE(std::filesystem::exists(object_name));

  // The same list is written again, this time to the display: the first call left the records as
  // they were and put nothing on the console.
  display_level = 1;
  EXPECT_EQ(write_hex_file(), 0);
  EXPECT_EQ(console_text(), ":01000000FF00\n:00000001FF\n\n");
}

TEST_F(HexWriter, NothingHappensWithoutDisplayOrObject) {
  build({data(0x0000, {0xFF})});
  object_file = std::fopen(object_name, "w");  // not asked for
  // With object_enabled not set, an open file is not enough: it is neither closed nor announced.
  EXPECT_EQ(write_hex_file(), 0);
  EXPECT_NE(object_file, nullptr);
  EXPECT_EQ(console_text(), "");
}

TEST_F(HexWriter, AnUnknownOpTypeAddsNoByteAndIsReportedOnTheDisplay) {
  // The record with OpType 55h lies between two one-byte instructions at 0000h and 0001h. Its AAh
  // is left out and it does not break the run, so both 00h bytes share one record.
  const std::vector<Statement> statements = {code(0x0000, {0x00}), {0x55, 0x0001, {0xAA}}, code(0x0001, {0x00})};
  EXPECT_EQ(write(statements), ":020000000000FE\n:00000001FF\n");
  EXPECT_EQ(console_text(), writing_line());

  // A fresh fixture is needed because the console text adds up over calls and write() builds a new
  // list.
  TearDown();
  SetUp();
  display_level = 1;
  EXPECT_EQ(write(statements), ":020000000000FE\n:00000001FF\n");
  // The message appears only with the display on, and before the record lines, although the object
  // file is the same in both runs.
  EXPECT_EQ(console_text(), writing_line() + "ERROR : OpType must be 0, 1, 2, 3, 81h or 80h \n" + object_text() + "\n");
}

}  // namespace
