// Every input the fuzzer ever failed on, replayed through the program with the
// options it chose: the run must end normally and leave standard error empty.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_options.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryFindingAssemblesCleanly) {
  const fs::path folder = fs::path(KORVAX_TESTS_DIR) / "fuzz" / "regressions";
  if (!fs::exists(folder)) GTEST_SKIP() << "no findings kept";
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string input = read_file(entry.path().string());
    if (input.empty()) continue;
    std::string dir = make_temp_dir("korvax-fuzz-replay");
    write_file(dir + "/in.asm", input.substr(1));
    RunResult run = run_program(dir, KORVAX_BINARY, fuzz_arguments(static_cast<std::uint8_t>(input[0]), "in.asm"));
    EXPECT_GE(run.status, 0) << entry.path().filename();
    EXPECT_EQ(run.errors, "") << entry.path().filename();
    fs::remove_all(dir);
  }
}
