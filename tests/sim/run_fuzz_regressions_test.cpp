// Every input kept for korvax-run's fuzz target (tests/fuzz/run_regressions/:
// its findings and the hand-made bad inputs it starts from), run again as
// the target runs it: no sanitizer report and no broken property.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/run_fuzz_input.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(RunFuzzRegressions, EveryKeptInputRunsCleanly) {
  const fs::path folder = fs::path(KORVAX_TESTS_DIR) / "fuzz" / "run_regressions";
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& path : inputs) {
    const std::string input = read_file(path.string());
    EXPECT_EQ(run_fuzz_fault(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), "") << path.filename();
  }
}

// The framing: options, pins, program, and the UART's bytes after "%%".
TEST(RunFuzzRegressions, InputSplitsIntoOptionsProgramAndUartBytes) {
  const std::string text = std::string("\x2d\x05", 2) + ":00000001FF\n%%\nab\n%%\n";
  RunFuzzInput input = split_run_fuzz_input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(input.chip, sim::Chip::I8031);
  EXPECT_TRUE(input.raw);
  EXPECT_TRUE(input.repair);
  EXPECT_EQ(input.crystal_hz, 11.0592e6);
  EXPECT_EQ(input.pins, 5);
  EXPECT_EQ(input.program, ":00000001FF");
  EXPECT_EQ(input.uart, "ab\n%%\n");
  EXPECT_EQ(run_fuzz_pins(5).size(), 8u);  // two pulses on each of two pins

  // A mutated record gets its checksum back; other lines stay as they are.
  EXPECT_EQ(with_checksums(":0200000080FE00\nnot a record\n:00000001FF"), ":0200000080FE80\nnot a record\n:00000001FF");
}

}  // namespace
