// The VS Code extension in contrib/vscode with the programs that read it: the
// grammar under vscode-tmgrammar-test (VS Code's own TextMate engine), the
// problem matchers under node, the korvax-lsp client's start against the real
// server, and the package under vsce. The npm tools and the client library
// come from `npm ci` in contrib/vscode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

const std::string extension = std::string(KORVAX_SOURCE_DIR) + "/contrib/vscode";

// Skips (or fails under CI) when node or the extension's npm tools are absent.
#define REQUIRE_NPM_TOOL(tool)       \
  REQUIRE_PROGRAM("node", "nodejs"); \
  REQUIRE_PROGRAM(extension + "/node_modules/.bin/" tool, "npm, then `npm ci` in contrib/vscode")

TEST(VsCodeGrammar, AnnotatedSamplesGetTheirScopes) {
  REQUIRE_NPM_TOOL("vscode-tmgrammar-test");
  RunResult result = run_program(
      extension, extension + "/node_modules/.bin/vscode-tmgrammar-test",
      {"-g", "syntaxes/korvax.tmLanguage.json", std::string(KORVAX_TESTS_DIR) + "/contrib/vscode_grammar/*.asm"});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  // Every sample was read: a glob that matched nothing would pass too.
  std::size_t samples = 0, passed = 0;
  for (const auto& file :
       std::filesystem::directory_iterator(std::string(KORVAX_TESTS_DIR) + "/contrib/vscode_grammar"))
    samples += file.path().extension() == ".asm";
  for (std::size_t at = 0; (at = result.output.find("run successfuly", at)) != std::string::npos; ++at) ++passed;
  EXPECT_EQ(passed, samples) << result.output;
}

TEST(VsCodeProblemMatcher, FindsEveryMessageOfEveryGoldenErrorFile) {
  REQUIRE_PROGRAM("node", "nodejs");
  RunResult result = run_program(extension, "node",
                                 {std::string(KORVAX_TESTS_DIR) + "/contrib/problem_matchers.js", extension,
                                  std::string(KORVAX_TESTS_DIR) + "/golden"});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("every one found"), std::string::npos) << result.output;
}

// The build task as VS Code runs it, on a name with dots and on a project
// whose korvax.options names the main file.
TEST(VsCodeTask, AssemblesTheMainFileAndFindsItsErrorFile) {
  REQUIRE_PROGRAM("node", "nodejs");
  RunResult result = run_program(extension, "node",
                                 {std::string(KORVAX_TESTS_DIR) + "/contrib/vscode_task.js", extension,
                                  std::filesystem::path(KORVAX_BINARY).parent_path().string(),
                                  make_temp_dir("vscode_task")});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("found its errors"), std::string::npos) << result.output;
}

// The extension's settings reach the real server: the chip and the case mode
// change its diagnostics exactly as the option words change korvax's own.
TEST(VsCodeExtension, ClientStartsKorvaxLspWithTheChipAndCaseSettings) {
#ifndef KORVAX_LSP_BINARY
  GTEST_SKIP() << "korvax-lsp is not part of this build";
#else
  REQUIRE_NPM_TOOL("vsce");  // npm ci has put the client library in place
  RunResult result = run_program(extension, "node",
                                 {std::string(KORVAX_TESTS_DIR) + "/contrib/lsp_client.js", extension,
                                  KORVAX_LSP_BINARY, KORVAX_BINARY, make_temp_dir("vscode_client")});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("gave the messages of korvax"), std::string::npos) << result.output;
#endif
}

TEST(VsCodeExtension, PackagesIntoAVsix) {
  REQUIRE_NPM_TOOL("vsce");
  std::string dir = make_temp_dir("vsix");
  std::string vsix = dir + "/korvax.vsix";
  RunResult result = run_program(extension, extension + "/node_modules/.bin/vsce",
                                 {"package", "--skip-license", "--allow-missing-repository", "--out", vsix});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_GT(std::filesystem::file_size(vsix), 10000u);

  // What the package holds: the code, the files VS Code reads, and the client
  // library with its own dependencies.
  result = run_program(extension, extension + "/node_modules/.bin/vsce", {"ls"});
  ASSERT_EQ(result.status, 0) << result.errors;
  for (const char* file :
       {"extension.js", "server.js", "package.json", "tasks.json", "language-configuration.json",
        "syntaxes/korvax.tmLanguage.json", "README.md", "node_modules/vscode-languageclient/lib/node/main.js",
        "node_modules/vscode-jsonrpc/lib/node/main.js"})
    EXPECT_NE(result.output.find(std::string(file) + "\n"), std::string::npos) << file << " missing:\n"
                                                                               << result.output;
  EXPECT_EQ(result.output.find("node_modules/@vscode/vsce/"), std::string::npos) << "a build tool was packaged";
}

}  // namespace
