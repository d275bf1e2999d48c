// The operating system's files through the file door: an output is compared
// with the source as a file, however it is spelled, and a run never reads one
// of its own outputs as a source.
#include "driver/file_system.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "support/program_state.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    dir = make_temp_dir("korvax-files");
    write_file(dir + "/p.asm", "\tnop\n");
    write_file(dir + "/other.asm", "\tnop\n");
    fs::create_directory(dir + "/sub");
  }
  void TearDown() override {
    ProgramStateTest::TearDown();  // forgets the run's output files too
    fs::remove_all(dir);
  }
  std::string dir;
};

TEST_F(FileSystemTest, AnOutputIsTheSourceByDeviceAndInodeNotByText) {
  fs::create_symlink(dir + "/p.asm", dir + "/link.lst");
  fs::create_hard_link(dir + "/p.asm", dir + "/hard.obj");
  struct Case {
    std::string output;
    bool clashes;
  };
  // clang-format off
  const Case cases[] = {
      {dir + "/p.asm", true},          {dir + "/./p.asm", true}, {dir + "/sub/../p.asm", true},
      {dir + "/link.lst", true},       {dir + "/hard.obj", true}, {dir + "/other.asm", false},
      {dir + "/missing.lst", false},   {dir + "/sub", false},
  };
  // clang-format on
  const std::string source = dir + "/p.asm";
  for (const Case& c : cases) {
    const char* outputs[] = {c.output.c_str()};
    const char* clash = find_source_clash(source.c_str(), outputs, 1);
    EXPECT_EQ(clash != nullptr, c.clashes) << c.output;
    if (clash) {
      EXPECT_EQ(clash, outputs[0]);
    }
  }
  // The first clashing name is the one reported; a missing source clashes
  // with nothing.
  const std::string other = dir + "/other.asm", link = dir + "/link.lst";
  const char* several[] = {other.c_str(), link.c_str(), source.c_str()};
  EXPECT_EQ(find_source_clash(source.c_str(), several, 3), several[1]);
  EXPECT_EQ(find_source_clash((dir + "/none.asm").c_str(), several, 3), nullptr);
}

TEST_F(FileSystemTest, TheRunsOwnOutputsCannotBeOpenedAsSources) {
  const std::string listing = dir + "/p.lst";
  std::FILE* file = create_output_file(listing.c_str());
  ASSERT_NE(file, nullptr);
  std::fputs("written", file);
  std::fflush(file);
  for (const std::string& spelling : {listing, dir + "/./p.lst", dir + "/sub/../p.lst"})
    EXPECT_EQ(open_source_file(spelling.c_str()), -1) << spelling;
  int other = open_source_file((dir + "/p.asm").c_str());
  EXPECT_GE(other, 0);
  EXPECT_TRUE(file_system().close(other));

  // The report file, created by the console, is remembered by name.
  write_file(dir + "/p.rep", "");
  remember_output_file((dir + "/p.rep").c_str());
  EXPECT_EQ(open_source_file((dir + "/p.rep").c_str()), -1);

  forget_output_files();
  int reopened = open_source_file(listing.c_str());
  EXPECT_GE(reopened, 0);
  EXPECT_TRUE(file_system().close(reopened));
  std::fclose(file);
}

TEST_F(FileSystemTest, OperatingSystemFilesReadInPiecesAndRewind) {
  const FileSystem& os = os_file_system;
  EXPECT_EQ(os.open_read((dir + "/missing.asm").c_str()), -1);
  EXPECT_EQ(os.open_read((dir + "/sub").c_str()), -1);  // a folder is no source
  int handle = os.open_read((dir + "/p.asm").c_str());
  ASSERT_GE(handle, 0);
  char buffer[8];
  EXPECT_EQ(os.read(handle, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "\tno");
  EXPECT_EQ(os.read(handle, buffer, sizeof buffer), 2);
  EXPECT_EQ(os.read(handle, buffer, sizeof buffer), 0);
  os.rewind(handle);
  EXPECT_EQ(os.read(handle, buffer, sizeof buffer), 5);
  EXPECT_TRUE(os.close(handle));
}

}  // namespace
