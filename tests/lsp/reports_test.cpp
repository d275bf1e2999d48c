// The readers of the assembler's outputs, on texts the way the assembler
// writes them, and on the odd names and broken lines they must survive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/reports.h"

namespace {

// Joins the three fields of an entry into name|line|text, so that one vector comparison checks the
// fields, the number of entries and their order.
std::vector<std::string> entries_of(const std::string& text) {
  std::vector<std::string> found;
  for (const lsp::ErrorEntry& entry : lsp::parse_error_file(text))
    found.push_back(entry.name + "|" + std::to_string(entry.line) + "|" + entry.text);
  return found;
}

// Of the two numbers in an entry's head the first is the one expected back: the part.inc entry
// holds 2 and 6 and gives 2. A text without a head takes the name and line of the entry above it,
// so the lone "Illegal Label" becomes source.asm|3.
TEST(ErrorFile, EveryTextOfAnEntryIsAMessageAtTheEntrysFileLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> entries;
  };
  // clang-format off
  const Case cases[] = {
      {"no errors", "0 error(s) encountered\n\n", {}},
      {"entries and a continuation",
       "5 error(s) encountered\n\nsource.asm \t     2 \t     2 Illegal Label\nsource.asm \t     3 \t     3 Duplicate Label\n"
       "Illegal Label\npart.inc \t     2 \t     6 Operand Expected\n",
       {"source.asm|2|Illegal Label", "source.asm|3|Duplicate Label", "source.asm|3|Illegal Label",
        "part.inc|2|Operand Expected"}},
      {"a name with blanks and a tab-blank in it",
       "1 error(s) encountered\n\nmy dir/a \tb.inc \t    12 \t    40 Illegal Op Code\n", {"my dir/a \tb.inc|12|Illegal Op Code"}},
      {"line numbers wider than their fields", "1 error(s) encountered\n\nx.asm \t1234567 \t12345678 Illegal Operand\n",
       {"x.asm|1234567|Illegal Operand"}},
      {"a count line only, cut short", "3 error(s) encountered\n", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entries_of(c.text), c.entries);
  }
}

TEST(MapFile, AddressLinesBelongToTheFileLineAboveThem) {
  std::vector<std::string> found;
  for (const lsp::MapEntry& entry :
       lsp::parse_map_file("#source.asm\n0000  000002\n#level1.inc\n0002  000001\nbroken\n#source.asm\nFFFE  070000\n"))
    found.push_back(entry.name + "|" + std::to_string(entry.line) + "|" + std::to_string(entry.address));
  EXPECT_EQ(found, (std::vector<std::string>{"source.asm|2|0", "level1.inc|1|2", "source.asm|70000|65534"}));
}

TEST(ObjectFile, InstructionBytesFollowTheOpcodesLength) {
  // ljmp 1234h at 0000h, mov a,#1 at FFFEh, and a broken record that is
  // skipped. From 0001h the bytes read as lcall, cut where the image ends.
  std::vector<int> image = lsp::parse_hex(":03000000021234B5\n:02FFFE0074018C\n:0Z\n:00000001FF\n");
  struct Case {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
  };
  // 02h asks for three bytes and 74h for two, which at FFFEh end exactly at the last address,
  // FFFFh. Nothing is loaded at 0003h, so the result there is empty, and 12h at 0001h gets two of
  // its three bytes.
  for (const Case& c :
       {Case{0x0000, {0x02, 0x12, 0x34}}, Case{0xFFFE, {0x74, 0x01}}, Case{0x0003, {}}, Case{0x0001, {0x12, 0x34}}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(lsp::instruction_bytes(image, c.address), c.bytes);
  }
}

// The line wanted depends on the console text: the one after the Critical Error banner, or the one
// that starts with "Error:", even when "Read Error" came earlier. With neither, the closing line
// or the lone message is expected, and an empty console still gives "Program terminates".
TEST(FatalEnd, MessageIsTheLineThatSaysWhatEndedTheRun) {
  struct Case {
    std::string console;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"pass 1\nopening file back.inc\n\n******* Critical Error *******\nattempt to re-open source.asm\nprogram terminates...\n",
       "attempt to re-open source.asm"},
      {"pass 1\nError: hash table full\nProgram terminates\nPress Any Key to Continue\n", "Error: hash table full"},
      {"pass 2\nRead Error\nPress Any Key to Continue\nError: cannot read from file\nProgram terminates\n"
       "Press Any Key to Continue\n",
       "Error: cannot read from file"},
      {"pass 2\nProgram terminates\nPress Any Key to Continue\n", "Program terminates"},
      {"unrecognized microcontroller <8051>\n", "unrecognized microcontroller <8051>"},
      {"", "Program terminates"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(lsp::fatal_message(c.console), c.message) << c.console;
}

}  // namespace
