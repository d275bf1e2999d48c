// Assemblies in the child process, on small programs in a scratch folder:
// messages exactly as the error file has them, at the right file and line;
// fatal ends as messages at the line that caused them; editor buffers taken
// before the disk; nothing ever written into the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lsp/assembly.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct File {
  const char* name;
  std::string text;
};

// The file is named relative to the scratch folder; the test puts the folder in front before it
// compares.
struct Expected {
  const char* file;
  std::uint32_t line;
  const char* text;
};

// The disk and buffers lists may name the same file with different text, which is how a case shows
// that the buffer is preferred.
struct Case {
  const char* what;
  std::vector<File> disk;     // files in the folder
  std::vector<File> buffers;  // open in the editor, unsaved
  std::vector<std::string> options;
  bool fatal;
  std::vector<Expected> messages;
};

std::set<std::string> listing_of(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

std::string many_labels(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "l" + std::to_string(i) + ":\n";
  return text;
}

class Assembly : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_temp_dir("korvax-lsp-assembly"); }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the disk files, assembles source.asm and hands back the result. The buffers are passed
  // in memory only, so a source.asm that exists just as a buffer has no file in the folder.
  lsp::AssemblyResult run(const std::vector<File>& disk, const std::vector<File>& buffers,
                          const std::vector<std::string>& options = {}) {
    for (const File& file : disk) write_file(dir + "/" + file.name, file.text);
    lsp::AssemblyInput input;
    input.main_path = dir + "/source.asm";
    input.options = options;
    // Keyed by full path, built in the same way as main_path, so that the main file can be matched
    // with its buffer.
    for (const File& file : buffers) input.buffers[dir + "/" + file.name] = file.text;
    // Taken after the test's own files are written and before the assembly, so a difference
    // afterwards comes from the run.
    std::set<std::string> before = listing_of(dir);
    lsp::AssemblyResult result = lsp::assemble(input);
    EXPECT_EQ(listing_of(dir), before) << "the run wrote into the folder";
    return result;
  }

  std::string dir;
};

TEST_F(Assembly, MessagesComeFromTheErrorFileAtTheirFilesAndLines) {
  // clang-format off
  const Case cases[] = {
      {"an error inside an included file",
       {{"source.asm", "\tnop\n#include part.inc\n\tsjmp nowhere\n"}, {"part.inc", "\tnop\n\tljmp\n"}},
       {},
       {},
       false,
       {{"part.inc", 2, "Operand Expected"}, {"source.asm", 3, "Unresolved Operand(s)"}}},
      {"two messages on one statement, lowest bit first",
       {{"source.asm", "\tnop\n9lives equ 5\n9lives equ 6\n"}},
       {},
       {},
       false,
       {{"source.asm", 2, "Illegal Label"}, {"source.asm", 3, "Duplicate Label"}, {"source.asm", 3, "Illegal Label"}}},
      {"a buffer never saved, including a file on disk",
       {{"part.inc", "\tadd a,@r2\n"}},
       {{"source.asm", "#include part.inc\n"}},
       {},
       false,
       {{"part.inc", 1, "Illegal Operand"}}},
      {"buffers before the disk, the included one too",
       {{"source.asm", "\tbogus\n#include part.inc\n"}, {"part.inc", "\tbogus\n"}},
       {{"source.asm", "\tnop\n#include part.inc\n"}, {"part.inc", "\tnop\n\tljmp\n"}},
       {},
       false,
       {{"part.inc", 2, "Operand Expected"}}},
      {"the chip decides which names exist",
       {{"source.asm", "\tmov a,adcon\n\tmov a,ien1\n"}},
       {},
       {"-80535"},
       false,
       {}},
      {"a name of another chip is unresolved",
       {{"source.asm", "\tmov a,adcon\n"}},
       {},
       {"-8032"},
       false,
       {{"source.asm", 1, "Unresolved Operand(s)"}}},
      {"an include of the main file ends the run at the include",
       {{"source.asm", "\tnop\n#include back.inc\n\tnop\n"}, {"back.inc", "\tinc a\n#include source.asm\n"}},
       {},
       {},
       true,
       {{"back.inc", 2, "attempt to re-open source.asm"}}},
      {"a file that includes itself",
       {{"source.asm", "#include part.inc\n"}, {"part.inc", "\tnop\n\tnop\n#include part.inc\n"}},
       {},
       {},
       true,
       {{"part.inc", 3, "attempt to re-open part.inc"}}},
      {"a full symbol table ends the run at the name that did not fit",
       {{"source.asm", "\tnop\n" + many_labels(65536)}},
       {},
       {},
       true,
       {{"source.asm", 65537, "Error: hash table full"}}},
      {"an unknown chip ends the run before the source is read",
       {{"source.asm", "\tnop\n"}},
       {},
       {"-8051"},
       true,
       {{"source.asm", 1, "unrecognized microcontroller <8051>"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    lsp::AssemblyResult result = run(c.disk, c.buffers, c.options);
    // A fatal end still counts as completed: the cases marked fatal pass through here too and must
    // deliver their message.
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.fatal, c.fatal);
    std::vector<std::string> got;
    std::vector<std::string> expected;
    // Both sides become plain "path:line: text" strings, so a failed comparison prints readable
    // lines.
    for (const lsp::Message& message : result.messages)
      got.push_back(message.path + ":" + std::to_string(message.line) + ": " + message.text);
    for (const Expected& message : c.messages)
      expected.push_back(dir + "/" + message.file + ":" + std::to_string(message.line) + ": " + message.text);
    // Compares the order as well. The case with two messages on one statement depends on it:
    // Duplicate Label must come before Illegal Label.
    EXPECT_EQ(got, expected);
    // Removes the files of this case, so that an include in the next one cannot find an old
    // part.inc.
    TearDown();
  }
}

TEST_F(Assembly, ReportsFilesSymbolsAndInstructionsOfTheRun) {
  // Two files included one after the other stand at the same place of the
  // source stack: each instruction still names its own.
  lsp::AssemblyResult result = run({{"defs.inc", "count equ 3*4\nbad equ nothing+1\n"},
                                    {"one.inc", "\tnop\n"},
                                    {"two.inc", "\tinc a\n"}},
                                   {{"source.asm",
                                     "#include defs.inc\nstart:\tmov a,#count\n\tsjmp start\n"
                                     "\tdb 1,2\nlater:\tlcall 1234h\n#include one.inc\n#include two.inc\n\tret\n"}},
                                   {"-c"});
  ASSERT_TRUE(result.completed);
  EXPECT_TRUE(result.case_sensitive);
  EXPECT_EQ(result.files, (std::vector<std::string>{dir + "/source.asm", dir + "/defs.inc", dir + "/one.inc",
                                                    dir + "/two.inc"}));

  std::vector<std::string> symbols;
  for (const lsp::Symbol& symbol : result.symbols)
    symbols.push_back(symbol.name + (symbol.label ? " label " : " equ [" + symbol.text + "] ") +
                      (symbol.has_value ? std::to_string(symbol.value) : "-"));
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{"bad equ [nothing+1] -", "count equ [3*4] 12", "later label 6",
                                               "start label 0"}));

  std::vector<std::string> instructions;
  for (const lsp::Instruction& instruction : result.instructions) {
    std::string text = fs::path(instruction.path).filename().string() + ":" + std::to_string(instruction.line) + " @" +
                       std::to_string(instruction.address);
    for (std::uint8_t byte : instruction.bytes) text += " " + std::to_string(byte);
    instructions.push_back(text);
  }
  EXPECT_EQ(instructions, (std::vector<std::string>{"source.asm:2 @0 116 12", "source.asm:3 @2 128 252",
                                                    "source.asm:5 @6 18 18 52", "one.inc:1 @9 0", "two.inc:1 @10 4",
                                                    "source.asm:8 @11 34"}));
}

}  // namespace
