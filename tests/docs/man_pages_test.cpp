// Every man page of the tree (docs/, and beside the programs that have one)
// passes mandoc's checks without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ManPages, PassMandocLintWithoutWarnings) {
  REQUIRE_PROGRAM("mandoc", "mandoc");
  std::vector<fs::path> pages;
  for (auto it = fs::recursive_directory_iterator(KORVAX_SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    // Build folders, hidden folders and installed npm packages are passed over, since pages found
    // there are not the project's own.
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.' || name == "node_modules")) {
      // Stops the walk from entering this folder; continue alone would still descend into it.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".1") pages.push_back(it->path());
  }
  // Without a page the loop below would check nothing and the test would pass.
  ASSERT_FALSE(pages.empty());
  for (const fs::path& page : pages) {
    RunResult result = run_program(KORVAX_SOURCE_DIR, "mandoc", {"-T", "lint", "-W", "warning", page.string()});
    EXPECT_EQ(result.status, 0) << page << "\n" << result.output << result.errors;
    // The status alone is not enough: mandoc must also print nothing on either stream.
    EXPECT_EQ(result.output + result.errors, "") << page;
  }
}

}  // namespace
