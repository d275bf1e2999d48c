// The Debian package as a user gets it: CPack packs a built tree, lintian
// checks the package, dpkg-deb unpacks it into a scratch root, and there the
// real man, korvax (through the golden runner), Vim, Neovim and GNU make use
// what it installed.
//
// The tree packed is this build's, or the one KORVAX_PACKAGE_TREE names (CI
// names its release build, the configuration the README packs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string packed_tree() {
  const char* chosen = std::getenv("KORVAX_PACKAGE_TREE");
  return chosen && *chosen ? std::string(chosen) : std::string(KORVAX_BUILD_DIR);
}

// A text in single quotes for a Vim script.
std::string vim_string(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAM("dpkg-deb", "dpkg");
    REQUIRE_PROGRAM("dpkg-shlibdeps", "dpkg-dev");  // CPack computes Depends with it
    work_ = make_temp_dir("korvax-package");
    root_ = work_ + "/root";
    const std::string tree = packed_tree();
    RunResult packed =
        run_program(work_, KORVAX_CPACK, {"-G", "DEB", "--config", tree + "/CPackConfig.cmake", "-B", work_ + "/out"});
    ASSERT_EQ(packed.status, 0) << "cpack over " << tree << "\n" << packed.output << packed.errors;
    for (const auto& entry : fs::directory_iterator(work_ + "/out"))
      if (entry.path().extension() == ".deb") debs_.push_back(entry.path().string());
    ASSERT_EQ(debs_.size(), 1u) << packed.output;
    RunResult unpacked = run_program(work_, "dpkg-deb", {"-x", debs_[0], root_});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }

  // A folder of the scratch tree holding a copy of examples/blink.asm.
  std::string project_with_blink(const std::string& name) {
    const std::string dir = work_ + "/" + name;
    fs::create_directories(dir);
    fs::copy_file(std::string(KORVAX_SOURCE_DIR) + "/examples/blink.asm", dir + "/blink.asm");
    return dir;
  }

  std::string work_, root_;
  std::vector<std::string> debs_;
};

// Every tag lintian finds, down to the pedantic ones, must be fixed or carry
// its reason among the package's overrides (packaging/debian.cmake), and an
// override that no longer matches is reported too; except the hardening
// ones: whether a program calls a function that -D_FORTIFY_SOURCE would
// check, or links any, depends on what the compiler inlined; and korvax-lsp's
// misread word, which only some builds make (sanitized ones do not).
TEST_F(DebianPackage, LintianFindsNothingUnexplained) {
  REQUIRE_PROGRAM("lintian", "lintian");
  RunResult lint = run_program(work_, "lintian", {"--display-info", "--pedantic", debs_[0]});
  EXPECT_EQ(lint.status, 0) << lint.output << lint.errors;
  std::string unexplained;
  std::istringstream lines(lint.output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": unused-override hardening-") == std::string::npos &&
        line.find(": unused-override spelling-error-in-binary characte ") == std::string::npos &&
        line.rfind("N: ", 0) != 0)
      unexplained += line + "\n";
  EXPECT_EQ(unexplained, "") << "fix these or give each its reason in packaging/debian.cmake";
}

// Each installed program has its man page where man finds it, and the
// installed korvax passes the golden fixtures of its usage text and of the
// example.
TEST_F(DebianPackage, InstalledProgramsRunWithTheirManPages) {
  REQUIRE_PROGRAM("man", "man-db");
  REQUIRE_PROGRAM("srec_cat", "srecord");  // the golden runner reads object files back with it
  std::vector<std::string> programs;
  for (const auto& entry : fs::directory_iterator(root_ + "/usr/bin"))
    programs.push_back(entry.path().filename().string());
  EXPECT_NE(std::find(programs.begin(), programs.end(), "korvax"), programs.end());
  EXPECT_NE(std::find(programs.begin(), programs.end(), "korvax-port"), programs.end());
  EXPECT_NE(std::find(programs.begin(), programs.end(), "korvax-run"), programs.end());
  const std::string man_dir = root_ + "/usr/share/man";
  for (const std::string& program : programs) {
    RunResult found = run_program(work_, "env", {"MANPATH=" + man_dir, "man", "-w", program});
    EXPECT_EQ(found.status, 0) << program << ": " << found.errors;
    EXPECT_EQ(found.output, man_dir + "/man1/" + program + ".1.gz\n") << program;
  }

  RunResult golden = run_program(
      work_, "env",
      {"KORVAX_GOLDEN_PROGRAM=" + root_ + "/usr/bin/korvax", KORVAX_GOLDEN_TEST,
       "--gtest_filter=Fixtures/Golden.OutputsMatch/usage_without_arguments:Fixtures/Golden.OutputsMatch/example_blink"});
  EXPECT_EQ(golden.status, 0) << golden.output << golden.errors;
  EXPECT_NE(golden.output.find("[  PASSED  ] 2 tests."), std::string::npos) << golden.output;

  // The installed runner assembles with its own code and runs the example.
  RunResult run = run_program(project_with_blink("run"), root_ + "/usr/bin/korvax-run",
                              {"blink.asm", "--seconds", "0.6", "--dump"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("\nTIME 0.600"), std::string::npos) << run.errors;
}

// The editor starts as a user's would, with no vimrc or init.vim, and with
// its own default 'packpath' moved into the scratch root: finding the files
// there shows that the package put them where the installed editor looks.
struct Editor {
  const char* program;
  const char* package;
  std::vector<std::string> options;
};

const Editor vim_editor = {"vim", "vim", {"-i", "NONE", "-n", "--not-a-term"}};
const Editor neovim_editor = {"nvim", "neovim", {"--headless", "-i", "NONE", "-n"}};

void expect_editor_loads_add_on(const Editor& editor, const std::string& root, const std::string& dir) {
  REQUIRE_PROGRAM(editor.program, editor.package);
  const std::string home = dir + "/home";
  fs::create_directories(home);
  std::vector<std::string> args = {"-u",
                                   "VIMINIT",
                                   "-u",
                                   "EXINIT",
                                   "-u",
                                   "VIM",
                                   "-u",
                                   "VIMRUNTIME",
                                   "HOME=" + home,
                                   "XDG_CONFIG_HOME=" + home + "/.config",
                                   "XDG_DATA_HOME=" + home + "/.local/share",
                                   "XDG_STATE_HOME=" + home + "/.local/state",
                                   "XDG_CACHE_HOME=" + home + "/.cache",
                                   editor.program};
  args.insert(args.end(), editor.options.begin(), editor.options.end());
  const std::vector<std::string> script = {
      "--cmd",    "let &packpath = join(map(split(&packpath, ','), {_, d -> " + vim_string(root) + " . d}), ',')",
      "--cmd",    "let g:korvax_filetype_detect = 1",
      "-c",       "compiler korvax",
      "-c",       "call writefile([&filetype, get(b:, 'current_syntax', ''), &makeprg], 'editor.out')",
      "-c",       "qall!",
      "blink.asm"};
  args.insert(args.end(), script.begin(), script.end());
  RunResult run = run_program(dir, "env", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The filetype, the syntax loaded and 'makeprg' after :compiler korvax.
  std::vector<std::string> answers;
  std::istringstream out(read_file(dir + "/editor.out"));
  for (std::string line; std::getline(out, line);) answers.push_back(line);
  ASSERT_EQ(answers.size(), 3u) << editor.program << run.output << run.errors;
  EXPECT_EQ(answers[0], "korvax") << editor.program;
  EXPECT_EQ(answers[1], "korvax") << editor.program;
  EXPECT_EQ(answers[2].rfind("korvax ", 0), 0u) << editor.program << ": " << answers[2];
}

TEST_F(DebianPackage, VimLoadsTheAddOnWithoutConfiguration) {
  expect_editor_loads_add_on(vim_editor, root_, project_with_blink("vim"));
}

TEST_F(DebianPackage, NeovimLoadsTheAddOnWithoutConfiguration) {
  expect_editor_loads_add_on(neovim_editor, root_, project_with_blink("nvim"));
}

// The installed Make rules with the installed korvax on PATH assemble the
// example into the golden object file.
TEST_F(DebianPackage, InstalledMakeRulesAssembleWithTheInstalledKorvax) {
  REQUIRE_PROGRAM("make", "make");
  const std::string dir = project_with_blink("make");
  write_file(dir + "/Makefile", "include " + root_ + "/usr/share/korvax/make/korvax.mk\nall: blink.obj\n");
  const char* path = std::getenv("PATH");
  RunResult made = run_program(dir, "env", {"PATH=" + root_ + "/usr/bin:" + (path ? path : ""), "make"});
  EXPECT_EQ(made.status, 0) << made.output << made.errors;
  EXPECT_EQ(read_file(dir + "/blink.obj"),
            read_file(std::string(KORVAX_TESTS_DIR) + "/golden/example_blink/expected.obj"));
}

}  // namespace
