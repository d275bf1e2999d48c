#include "driver/fatal_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/console.h"
#include "support/test_support.h"

namespace {

// Without a terminal on standard input the prompt stands on its own line and
// nothing waits: a build script can never hang on a fatal error.
struct FatalCase {
  std::uint16_t code;
  const char* console;
};

TEST(FatalErrorDeathTest, PrintsTheMessageAndThePromptAndEndsWithStatusOne) {
  // clang-format off
  const FatalCase cases[] = {
      {FATAL_NO_MEMORY, "Error: not enough dynamic memory\nProgram terminates\nPress Any Key to Continue\n"},
      {FATAL_CANNOT_READ, "Error: cannot read from file\nProgram terminates\nPress Any Key to Continue\n"},
      {FATAL_HASH_TABLE_FULL, "Error: hash table full\nProgram terminates\nPress Any Key to Continue\n"},
      {FATAL_PASS_MISMATCH, "Program terminates\nPress Any Key to Continue\n"},
  };
  // clang-format on
  std::string dir = make_temp_dir("korvax-fatal");
  for (const FatalCase& c : cases) {
    std::string path = dir + "/console" + std::to_string(c.code);
    EXPECT_EXIT(
        {
          if (!std::freopen("/dev/null", "r", stdin)) std::abort();
          if (!console_redirect_to(path.c_str())) std::abort();
          fatal_error(c.code);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(path), c.console) << c.code;
  }
}

}  // namespace
