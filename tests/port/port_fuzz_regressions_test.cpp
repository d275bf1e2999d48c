// Every input the converter's fuzz target ever failed on (kept in
// tests/fuzz/port_regressions/), run again as the target runs it: no
// sanitizer report and no broken property.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/port_fuzz_input.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(PortFuzzRegressions, EveryFindingConvertsCleanly) {
  const fs::path folder = fs::path(KORVAX_TESTS_DIR) / "fuzz" / "port_regressions";
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& path : inputs) {
    const std::string input = read_file(path.string());
    EXPECT_EQ(port_fuzz_fault(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), "")
        << path.filename();
  }
}

// The option byte reaches every option through the program's own parser.
TEST(PortFuzzRegressions, OptionByteChoosesTheCommandLine) {
  EXPECT_EQ(port_fuzz_arguments(0x80, "in.a51"), (std::vector<std::string>{"korvax-port", "-8032", "in.a51"}));
  EXPECT_EQ(port_fuzz_arguments(0x70, "in.a51"),
            (std::vector<std::string>{"korvax-port", "-8032", "--derivative=STC89", "in.a51"}));
  EXPECT_EQ(port_fuzz_arguments(0x27, "in.a51"),
            (std::vector<std::string>{"korvax-port", "-80535", "--short", "--mark-unconverted", "--derivative=DS89C4x0",
                                      "in.a51"}));
  EXPECT_EQ(port_fuzz_arguments(0x3c, "in.a51"),
            (std::vector<std::string>{"korvax-port", "-8031", "--derivative=P89V51", "in.a51"}));
}

// A framed input is a whole program: its files are followed as -d follows them.
TEST(PortFuzzRegressions, FramedInputIsAProgramOfFiles) {
  std::string main;
  const auto files = port_fuzz_files(
      " nop\n$INCLUDE (a.inc)\n\x1e"
      "a.inc\nx equ 1\n\x1e"
      "\nnameless\n",
      main);
  EXPECT_EQ(main, " nop\n$INCLUDE (a.inc)\n");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"a.inc", "x equ 1\n"}}));
  const Conversion conversion = port_fuzz_program(main, files, PortOptions());
  ASSERT_EQ(conversion.files.size(), 2u);
  EXPECT_EQ(conversion.files[0].text, " nop\n#include a.inc\n");
  EXPECT_EQ(conversion.files[1].text, "x equ 1\n");
}

}  // namespace
