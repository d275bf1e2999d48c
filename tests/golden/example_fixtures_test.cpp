// Each program of examples/ is checked end to end by the golden fixture
// example_<name>, which holds a copy of it: the copy must stay the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(ExampleFixtures, EveryExampleHasAFixtureHoldingItsCurrentText) {
  const fs::path examples = fs::path(KORVAX_SOURCE_DIR) / "examples";
  const fs::path fixtures = fs::path(KORVAX_TESTS_DIR) / "golden";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".asm") continue;
    const fs::path copy = fixtures / ("example_" + entry.path().stem().string()) / "source.asm";
    ASSERT_TRUE(fs::exists(copy)) << entry.path().filename() << " has no golden fixture";
    EXPECT_EQ(read_file(copy.string()), read_file(entry.path().string()))
        << copy << " differs from " << entry.path() << ": copy the example again and update its expected files";
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no example program found";
}

}  // namespace
