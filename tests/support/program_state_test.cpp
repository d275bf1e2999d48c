// The fixture base's reset: after a run that leaves state in every subsystem,
// the globals are back at their start values, and the next run in the same
// process gives exactly what a fresh korvax process gives.
#include "support/program_state.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "passes/dispatcher.h"
#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace {

// Labels, an EQU name, an include, data, a control and a few findings.
constexpr const char* SOURCE =
    "#include part.inc\n"
    "start:  mov a,#value\n"
    "value   equ 5\n"
    "Loop:   djnz r7,Loop\n"
    "        sjmp start\n"
    "        db \"text\",0\n"
    "#case\n"
    "loop:   bogus a\n"
    "        mov a,@r2\n";
constexpr const char* PART = "        nop\n        add a,p4\n";

class ProgramState : public ProgramStateTest {
 protected:
  // Runs the assembler in this process, in `dir`, with the console captured.
  static std::string run_here(const std::string& dir, std::vector<std::string> args, int& status) {
    char previous[4096];
    if (!::getcwd(previous, sizeof previous)) return "getcwd failed";
    if (::chdir(dir.c_str()) != 0) return "chdir failed";
    args.insert(args.begin(), "korvax");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string console;
    {
      ConsoleCapture capture;
      status = run_assembler(static_cast<int>(args.size()), argv.data());
      console = capture.text();
    }
    if (::chdir(previous) != 0) return "chdir back failed";
    return console;
  }
  static std::string folder_with_source() {
    std::string dir = make_temp_dir("korvax-state");
    write_file(dir + "/prog.asm", SOURCE);
    write_file(dir + "/part.inc", PART);
    return dir;
  }
};

TEST_F(ProgramState, ResetLeavesNoTraceOfAnEarlierRun) {
  const std::string dirty = folder_with_source();
  int status = 0;
  (void)run_here(dirty, {"prog.asm", "-c", "-s", "-lx", "-o", "-e", "-m", "-d", "-80537"}, status);
  ASSERT_NE(status, 0);              // the findings were counted
  ASSERT_NE(source_stack, nullptr);  // the run's stack is left for the reset
  display_level = list_level = object_enabled = error_file_enabled = map_enabled = 2;
  hold_level = case_sensitive = quiet_level = symbols_enabled = 1;
  (void)start_record_list();
  location_counter = 0x1234;
  error_count = 7;
  line_number = 9;
  std::snprintf(operand1, TEXT_SIZE, "a");
  operand_count = 3;
  ASSERT_EQ(define_label("stale", 1), SYMBOL_DONE);
  ASSERT_EQ(define_equate("stale", "2"), SYMBOL_DONE);
  const std::string kept_output = dirty + "/kept.lst";
  write_file(kept_output, "\tnop\n");
  remember_output_file(kept_output.c_str());
  ASSERT_LT(open_source_file(kept_output.c_str()), 0);  // the run's own output is never read
  static const FileSystem other_files = os_file_system;
  install_file_system(&other_files);

  reset_whole_program();
  for (std::int16_t option : {display_level, list_level, object_enabled, error_file_enabled, map_enabled, hold_level,
                              case_sensitive, quiet_level, symbols_enabled})
    EXPECT_EQ(option, 0);
  EXPECT_EQ(target_sfr_table, nullptr);
  for (const char* name : {source_name, listing_name, object_name, error_name, report_name, map_name})
    EXPECT_STREQ(name, "");
  for (std::FILE* file : {listing_file, object_file, error_file, map_file}) EXPECT_EQ(file, nullptr);
  EXPECT_EQ(source_stack, nullptr);
  EXPECT_EQ(record_list, nullptr);
  EXPECT_EQ(current_record, nullptr);
  EXPECT_EQ(location_counter, 0);
  EXPECT_EQ(error_count, 0u);
  EXPECT_EQ(line_number, 0u);
  EXPECT_STREQ(operand1, "");
  EXPECT_EQ(operand_count, 0);
  std::uint16_t value = 0;
  char name[] = "stale";
  EXPECT_NE(labels.lookup_label(name, &value, 0), SYMBOL_DONE);
  char text[256] = "";
  EXPECT_NE(equates.lookup_equate(name, text, 0), SYMBOL_DONE);
  EXPECT_EQ(console_stream(), stdout);
  EXPECT_EQ(&file_system(), &os_file_system);
  const int handle = open_source_file(kept_output.c_str());  // an ordinary file again
  EXPECT_GE(handle, 0);
  if (handle >= 0) {
    EXPECT_TRUE(file_system().close(handle));
  }

  // The next run here and a fresh process agree on every byte.
  const std::vector<std::string> args = {"prog.asm", "-d", "-l", "-o", "-e", "-m", "-s"};
  const std::string here = folder_with_source();
  const std::string fresh = folder_with_source();
  const std::string console = run_here(here, args, status);
  RunResult process = run_program(fresh, KORVAX_BINARY, args);
  EXPECT_EQ(console, process.output);
  EXPECT_EQ(status, process.status);
  for (const char* output : {"/prog.lst", "/prog.obj", "/prog.err", "/prog.map"})
    EXPECT_EQ(read_file(here + output), read_file(fresh + output)) << output;
  for (const std::string& dir : {dirty, here, fresh}) std::filesystem::remove_all(dir);
}

}  // namespace
