/*
 * Drives SourceStack with real files in a temporary folder and checks the lines it hands out, its
 * line counter, its depth and what it prints. The tests write a file, open it on a stack and then
 * read, skip or rewind; an open while another file is active acts as an include. Reading serves as
 * the yardstick for skipping: two stacks get the same text, and both must end at the same place
 * with the same count.
 */
#include "source/source_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/console.h"
#include "support/program_state.h"
#include "support/test_support.h"

namespace {

// The base state is set up before console capture starts, and capture ends before that state is
// torn down, so the two nest.
class SourceStackTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-stack");
    capture = std::make_unique<ConsoleCapture>();
  }
  void TearDown() override {
    capture.reset();
    ProgramStateTest::TearDown();
  }

  std::string file(const std::string& name, const std::string& contents) {
    std::string path = dir + "/" + name;
    write_file(path, contents);
    return path;
  }
  SourceFile* open(SourceStack& stack, const std::string& path) { return stack.open(path.c_str()); }
  // The local buffer holds 256 bytes, so size must not exceed that. Reading ends at the first
  // null, which comes only when the outermost file is exhausted, so included files are read
  // through.
  static std::vector<std::string> read_all(SourceStack& stack, std::uint16_t size = 256) {
    std::vector<std::string> lines;
    char buffer[256];
    while (stack.read_line(buffer, size)) lines.push_back(buffer);
    return lines;
  }
  // Taking the text also empties the capture, so a second call sees only what was printed since
  // the first.
  std::string console() { return capture->take(); }

  std::string dir;
  std::unique_ptr<ConsoleCapture> capture;
};

TEST_F(SourceStackTest, ReadsDosTextLikeUnixText) {
  SourceStack stack(16);
  // Only the carriage return directly before a newline is dropped: "cr\r\r\n" keeps one, and a
  // bare one inside a line stays. The byte 1Ah ends the file. The literal is split after \x1a
  // because the letters "af" would otherwise be read as more hex digits.
  ASSERT_TRUE(open(stack, file("dos.asm",
                               "one\r\ntwo\r\nbare\rcr\r\r\nlast\x1a"
                               "after\nmore\n")));
  EXPECT_EQ(read_all(stack), (std::vector<std::string>{"one\n", "two\n", "bare\rcr\r\n", "last"}));
  EXPECT_EQ(stack.current_line(), 4u);
  EXPECT_EQ(stack.depth, 1);  // the main file stays open at its end
}

// A 256-byte buffer takes 255 characters and the terminator, so 600 characters arrive as 255 + 255
// + 90, the last piece with the newline.
TEST_F(SourceStackTest, LongLinesComeInPiecesAndEachPieceCounts) {
  SourceStack stack(16);
  std::string long_line(600, 'x');
  ASSERT_TRUE(open(stack, file("long.asm", long_line + "\nend")));
  std::vector<std::string> lines = read_all(stack);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], std::string(255, 'x'));
  EXPECT_EQ(lines[2], std::string(90, 'x') + "\n");
  EXPECT_EQ(lines[3], "end");  // a last line without newline comes without one
  EXPECT_EQ(stack.current_line(), 4u);
}

TEST_F(SourceStackTest, SkippingALineCountsItAsReadingWould) {
  // Six pieces: the 300 x's give two, the other four lines one each. The 254 y's fit in one piece
  // only because the carriage return is dropped before the length counts: 254 plus the newline is
  // 255.
  const std::string text =
      std::string(300, 'x') + "\r\nshort\r\n" + std::string(254, 'y') + "\r\nbare\rcr\nlast\x1a" + "gone\n";
  SourceStack reader(16), skipper(16);
  ASSERT_TRUE(open(reader, file("a.asm", text)));
  ASSERT_TRUE(open(skipper, file("b.asm", text)));
  std::size_t read = read_all(reader).size();
  std::size_t skipped = 0;
  while (skipper.skip_lines(1, 256) == 1) ++skipped;
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(skipped, read);
  EXPECT_EQ(skipper.current_line(), reader.current_line());
}

TEST_F(SourceStackTest, SkippingManyLinesStopsWhereReadingWouldBe) {
  // Plain lines, a long one in pieces, carriage returns, and an included file.
  std::string plain;
  for (int i = 0; i < 3000; ++i) plain += "line " + std::to_string(i) + "\n";
  const std::string inner = file("inner.asm", "i1\ni2\n");
  const std::string texts[] = {
      plain + std::string(600, 'x') + "\n" + plain,
      plain + "cr\r\n" + plain + "bare\rcr\n" + plain,
  };
  for (const std::string& text : texts) {
    // The counts fall around the joins. In the first text the long line takes pieces 3001 to 3003
    // and the end comes after 6003, so 6004 asks for one too many; the second text has 9002 lines,
    // so 9000 stops just short.
    for (std::uint32_t count : {1u, 2999u, 3000u, 3001u, 3003u, 6004u, 9000u}) {
      SourceStack reader(16), skipper(16);
      ASSERT_TRUE(open(reader, file("a.asm", text)));
      ASSERT_TRUE(open(skipper, file("b.asm", text)));
      char buffer[256];
      char expected[256] = "";
      std::uint32_t read = 0;
      while (read < count && reader.read_line(buffer, 256)) ++read;
      // An empty string stands for the end of input on both sides, since no line read is ever
      // empty.
      if (reader.read_line(expected, 256) == nullptr) expected[0] = '\0';
      EXPECT_EQ(skipper.skip_lines(count, 256), read) << count;
      if (skipper.read_line(buffer, 256) == nullptr) buffer[0] = '\0';
      EXPECT_STREQ(buffer, expected) << count;
      EXPECT_EQ(skipper.current_line(), reader.current_line()) << count;
    }
  }
  // Skipping runs on through an included file into the file that included it.
  SourceStack stack(16);
  ASSERT_TRUE(open(stack, file("main.asm", "m1\nm2\nm3\n")));
  char buffer[256];
  ASSERT_TRUE(stack.read_line(buffer, 256));
  ASSERT_TRUE(open(stack, inner));
  // The three skipped lines are i1, i2 and m2, which leaves m3 as the next one.
  EXPECT_EQ(stack.skip_lines(3, 256), 3u);
  EXPECT_STREQ(stack.read_line(buffer, 256), "m3\n");
  EXPECT_EQ(stack.skip_lines(5, 256), 0u);
}

TEST_F(SourceStackTest, IncludedFilesNestAndReturnToTheIncludingFile) {
  SourceStack stack(16);
  std::string main = file("main.asm", "m1\nm2\nm3\n");
  std::string inner = file("inner.asm", "i1\ni2\n");
  std::string empty = file("empty.asm", "");
  ASSERT_TRUE(open(stack, main));
  char buffer[256];
  ASSERT_TRUE(stack.read_line(buffer, 256));
  ASSERT_TRUE(open(stack, inner));
  ASSERT_TRUE(stack.read_line(buffer, 256));
  ASSERT_TRUE(open(stack, empty));
  EXPECT_STREQ(stack.current_name(), empty.c_str());
  // The empty file yields nothing and is closed; the rest of inner follows.
  EXPECT_EQ(read_all(stack), (std::vector<std::string>{"i2\n", "m2\n", "m3\n"}));
  EXPECT_EQ(stack.current_line(), 3u);  // main's own lines only
  EXPECT_EQ(console(), "opening file " + main + "\nopening file " + inner + "\nopening file " + empty + "\n");
}

TEST_F(SourceStackTest, RefusesTheSeventeenthFileSilently) {
  SourceStack stack(16);
  std::vector<std::string> names;
  // The names must differ, because opening a name that is already open ends the program.
  for (int i = 0; i < 17; ++i) names.push_back(file("f" + std::to_string(i) + ".asm", "x\n"));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(open(stack, names[i])) << i;
  // Draining the sixteen opening messages here lets the next check prove that the refused open
  // printed nothing.
  std::string before = console();
  EXPECT_EQ(open(stack, names[16]), nullptr);
  EXPECT_EQ(console(), "");
  EXPECT_EQ(stack.depth, 16);
  EXPECT_NE(before, "");
}

TEST_F(SourceStackTest, MissingFilesAndFoldersAreNotOpened) {
  SourceStack stack(16);
  EXPECT_EQ(open(stack, dir + "/absent.asm"), nullptr);
  // A folder exists and can be opened for reading on Linux, so a successful open call alone would
  // not rule it out.
  EXPECT_EQ(open(stack, dir), nullptr);
  EXPECT_EQ(stack.depth, 0);
  EXPECT_EQ(stack.current_name(), nullptr);
  EXPECT_EQ(stack.current_line(), 0u);
  EXPECT_EQ(stack.rewind(), 1);
  EXPECT_EQ(console(), "");
}

TEST_F(SourceStackTest, RewindRestartsTheInnermostFile) {
  SourceStack stack(16);
  ASSERT_TRUE(open(stack, file("r.asm", "a\nb\n")));
  // Reading to the end first shows that rewind also works on an exhausted file, which is possible
  // because the outermost one stays open.
  read_all(stack);
  EXPECT_EQ(stack.rewind(), 0);
  EXPECT_EQ(stack.current_line(), 0u);
  EXPECT_EQ(read_all(stack), (std::vector<std::string>{"a\n", "b\n"}));
}

TEST_F(SourceStackTest, LongNamesAreKeptWhole) {
  SourceStack stack(16);
  // A short file behind a long path: names past 127 characters are ordinary
  // in build trees, and the caller's text is left as it was.
  std::string deep = dir;
  // Each pass adds one short level, as create_directory makes only the last folder of a path and a
  // single file name has its own length limit.
  while (deep.size() < 300) {
    deep += "/d";
    std::filesystem::create_directory(deep);
  }
  const std::string name = deep + "/x.asm";
  write_file(name, "#include x\n");
  ASSERT_TRUE(open(stack, name));
  EXPECT_EQ(std::string(stack.current_name()), name);
  char buffer[256];
  ASSERT_TRUE(stack.read_line(buffer, 256));
  EXPECT_EQ(std::string(stack.current_name()), name);
}

using SourceStackDeathTest = SourceStackTest;

TEST_F(SourceStackDeathTest, ReopeningAnOpenNameIsCritical) {
  std::string path = file("self.asm", "x\n");
  // The exit happens in a child process, so the test program itself carries on and can check the
  // status.
  EXPECT_EXIT(
      {
        console_reset();
        SourceStack stack(16);
        char name[256];
        std::strcpy(name, path.c_str());
        (void)stack.open(name);
        (void)stack.open(name);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
