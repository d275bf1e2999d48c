// Whole runs of the assembler on files held in memory: the same outputs as a
// run on disk, byte for byte, while the disk is never touched; the clash and
// own-output checks in memory; the overlay of memory files on a disk folder.
#include "driver/memory_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/program_state.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string program =
    "; a program over two files\n"
    "start:\tmov a,#low(table)\n"
    "#include inc/table.inc\n"
    "\tsjmp start\n"
    "\tadd a,@r2\n"
    "count\tequ 3\n"
    "\tdb count, 'ok'\n";
const std::string table = "table:\tdb 1,2,3\n\tljmp nowhere\n";

// The console without its timing lines, whose figures differ run to run.
std::string mask_timings(const std::string& text) {
  std::istringstream lines(text);
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.find("time : ") == std::string::npos) kept += line + "\n";
  return kept;
}

class MemoryFileSystemTest : public ProgramStateTest {
 protected:
  // Runs the assembler in this process on `files`; the console text (caught
  // on disk, before the memory files are installed) and the status.
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "korvax");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    RunResult result{};
    {
      ConsoleCapture capture;
      files.install();
      result.status = run_assembler(static_cast<int>(argv.size()), argv.data());
      result.output = mask_timings(capture.text());
      reset_program_state();
      files.uninstall();
    }
    return result;
  }

  MemoryFileSystem files;
};

TEST_F(MemoryFileSystemTest, ARunInMemoryWritesWhatARunOnDiskWrites) {
  const std::string disk = make_temp_dir("korvax-memory");
  fs::create_directory(disk + "/inc");
  write_file(disk + "/prog.asm", program);
  write_file(disk + "/inc/table.inc", table);
  const std::vector<std::string> args = {"prog", "-lx", "-o", "-e", "-m", "-s", "-d"};
  RunResult on_disk = run_program(disk, KORVAX_BINARY, args);

  files.add_file("prog.asm", program);
  files.add_file("./inc/x/../table.inc", table);  // names are compared normalized
  RunResult in_memory = run(args);

  EXPECT_EQ(in_memory.status, on_disk.status);
  EXPECT_EQ(in_memory.output, mask_timings(on_disk.output));
  EXPECT_EQ(files.output_names(), (std::vector<std::string>{"prog.err", "prog.lst", "prog.map", "prog.obj"}));
  for (const std::string& name : files.output_names()) {
    ASSERT_NE(files.output(name), nullptr) << name;
    EXPECT_EQ(*files.output(name), read_file(disk + "/" + name)) << name;
  }
  EXPECT_FALSE(fs::exists("prog.lst"));  // nothing reached the working folder
  fs::remove_all(disk);
}

TEST_F(MemoryFileSystemTest, TheReportFileIsCapturedToo) {
  files.add_file("q.asm", "\tnop\n");
  RunResult quiet = run({"q.asm", "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  ASSERT_NE(files.output("q.rep"), nullptr);
  EXPECT_NE(files.output("q.rep")->find("no errors found"), std::string::npos);
}

TEST_F(MemoryFileSystemTest, AnOutputNamingTheSourceStopsTheRunBeforeAnyFileIsTouched) {
  files.add_file("p.lst", "\tnop\n");
  files.add_file("r.rep", "\tnop\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"p.lst", "-l"}, {"./p.lst", "-lx", "-o"}, {"r.rep", "-qx", "-q"}}) {
    RunResult refused = run(args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_EQ(refused.output, "Output file " + args[0] + " is the source file\n") << args[0];
    EXPECT_EQ(files.output_names(), std::vector<std::string>{}) << args[0];
  }
}

TEST_F(MemoryFileSystemTest, AnIncludeOfTheRunsOwnOutputIsAFileThatCannotBeIncluded) {
  files.add_file("p.asm", "#include p.lst\n#include ./p.obj\n\tnop\n");
  files.add_file("p.obj", "; a stale object file is no output without -o\n");
  RunResult run_l = run({"p.asm", "-l", "-e"});
  // p.lst is refused in all three readings (the error file's count line is
  // written after the two passes); p.obj, not an output of this run, is read.
  EXPECT_EQ(run_l.status, 3);
  EXPECT_NE(run_l.output.find("opening file ./p.obj"), std::string::npos);
  EXPECT_EQ(run_l.output.find("opening file p.lst"), std::string::npos);
  ASSERT_NE(files.output("p.err"), nullptr);
  EXPECT_EQ(files.output("p.err")->substr(0, 24), "2 error(s) encountered\n\n");
}

TEST_F(MemoryFileSystemTest, AnOverlayServesEditorBuffersFromMemoryAndTheRestFromDisk) {
  const std::string disk = make_temp_dir("korvax-overlay");
  write_file(disk + "/prog.asm", "; the saved version\n");
  write_file(disk + "/lib.inc", "lib:\tnop\n");
  files.read_disk_under(disk);
  files.add_file("prog.asm", "#include lib.inc\n#include absent.inc\n\tsjmp lib\n");
  RunResult overlay = run({"prog.asm", "-o", "-e", "-l"});
  EXPECT_EQ(overlay.status, 3);  // absent.inc fails in each of the three readings
  EXPECT_NE(overlay.output.find("opening file lib.inc"), std::string::npos);
  ASSERT_NE(files.output("prog.obj"), nullptr);
  EXPECT_EQ(*files.output("prog.obj"), ":030000000080FD80\n:00000001FF\n");
  // The disk folder is read, never written.
  std::vector<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(disk)) on_disk.push_back(entry.path().filename().string());
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{"lib.inc", "prog.asm"}));
  fs::remove_all(disk);
}

TEST_F(MemoryFileSystemTest, ResetForgetsEveryFileAndOutput) {
  files.add_file("a.asm", "\tnop\n");
  EXPECT_EQ(run({"a.asm", "-o"}).status, 0);
  ASSERT_NE(files.output("a.obj"), nullptr);
  files.clear_outputs();
  EXPECT_EQ(files.output("a.obj"), nullptr);
  EXPECT_EQ(run({"a.asm", "-o"}).status, 0);  // the preset file stays
  files.reset();
  EXPECT_EQ(files.output("a.obj"), nullptr);
  RunResult gone = run({"a.asm", "-o"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.output.find("Unable to Open File: a.asm"), std::string::npos);
}

TEST_F(MemoryFileSystemTest, MemoryFilesReadInPiecesAndRewind) {
  files.add_file("f", std::string("ab\0cd", 5));
  files.install();
  const FileSystem& table = file_system();
  EXPECT_EQ(table.open_read("missing"), -1);
  int first = table.open_read("f");
  int second = table.open_read("f");
  ASSERT_GE(first, 0);
  ASSERT_NE(first, second);
  char buffer[8];
  EXPECT_EQ(table.read(first, buffer, 2), 2);
  EXPECT_EQ(table.read(first, buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\0cd", 3));
  EXPECT_EQ(table.read(first, buffer, 8), 0);
  EXPECT_EQ(table.read(second, buffer, 8), 5);  // handles keep their own place
  table.rewind(first);
  EXPECT_EQ(table.read(first, buffer, 8), 5);
  EXPECT_TRUE(table.close(first));
  EXPECT_TRUE(table.close(second));
  files.uninstall();
}

}  // namespace
