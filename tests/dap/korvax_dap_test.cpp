// korvax-dap driven by @vscode/debugadapter-testsupport, the client library
// VS Code's own debug adapters are tested with (tests/dap/adapter_test.js;
// `npm ci` in tests/dap installs it as locked).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

const std::string here = std::string(KORVAX_TESTS_DIR) + "/dap";

TEST(DebugAdapter, PassesTheClientLibrarysWalks) {
  REQUIRE_PROGRAM("node", "nodejs");
  REQUIRE_PROGRAM("s51", "sdcc-ucsim");  // the walk is compared with it
  if (!std::filesystem::exists(here + "/node_modules/@vscode/debugadapter-testsupport/package.json")) {
    const char* reason = "@vscode/debugadapter-testsupport is not installed (`npm ci` in tests/dap)";
    if (running_under_ci()) FAIL() << reason << "; CI=true, so this test fails instead of skipping";
    GTEST_SKIP() << reason;
  }
  RunResult result = run_program(
      here, "node",
      {"--test-reporter=tap", here + "/adapter_test.js", KORVAX_DAP_BINARY, make_temp_dir("dap"), KORVAX_BINARY});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("\n# fail 0\n"), std::string::npos) << result.output << result.errors;
}

}  // namespace
