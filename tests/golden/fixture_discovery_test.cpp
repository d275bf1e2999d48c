// A fixture folder added after the build is run by the next ctest, and a
// wrong one fails: a scratch copy of tests/golden gets new folders, and ctest
// runs on a test tree that includes the build's golden test list, with the
// runner pointed at the copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NOP_SOURCE = "\tnop\n";

// A folder to add: its files, and for a wrong one the runner's complaint.
struct AddedFixture {
  const char* name;
  std::map<std::string, std::string> files;  // name -> contents
  const char* failure;                       // nullptr: the test passes
};

const std::vector<AddedFixture>& added_fixtures() {
  // clang-format off
  static const std::vector<AddedFixture> fixtures = {
      {"added_clean_run",
       {{"source.asm", NOP_SOURCE}, {"args", "source.asm -l\n"}, {"expected.status", "0\n"},
        {"expected.files", "source.lst\n"}},
       nullptr},
      {"added_wrong_status",
       {{"source.asm", NOP_SOURCE}, {"args", "source.asm -l\n"}, {"expected.status", "1\n"}},
       "in expected.status"},
      {"added_wrong_file_list",
       {{"source.asm", NOP_SOURCE}, {"args", "source.asm\n"}, {"expected.files", "source.lst\n"}},
       "source.lst was not created"},
      {"added_two_command_lines",
       {{"source.asm", NOP_SOURCE}, {"args.plain", "source.asm\n"}, {"args.listed", "source.asm -l\n"},
        {"expected.plain.absent", "source.lst\n"}, {"expected.listed.files", "source.lst\n"},
        {"expected.plain.status", "0\n"}, {"expected.listed.status", "0\n"}},
       nullptr},
      {"added_one_wrong_command_line",
       {{"source.asm", NOP_SOURCE}, {"args.plain", "source.asm\n"}, {"args.listed", "source.asm -l\n"},
        {"expected.plain.status", "0\n"}, {"expected.listed.absent", "source.lst\n"}},
       "source.lst must not be created"},
      {"added_unknown_expectation",
       {{"source.asm", NOP_SOURCE}, {"args", "source.asm\n"}, {"expected.status", "0\n"}, {"expected.lis", ""}},
       "unknown expectation file \"expected.lis\""},
      {"added_expectation_without_its_command_line",
       {{"source.asm", NOP_SOURCE}, {"args", "source.asm\n"}, {"expected.status", "0\n"},
        {"expected.other.status", "0\n"}},
       "\"expected.other.status\" has no args.other file"},
      {"added_without_expectations", {{"source.asm", NOP_SOURCE}, {"args", "source.asm\n"}},
       "command line args has no expected.* file"},
      {"added_without_command_line", {{"source.asm", NOP_SOURCE}, {"arg", "source.asm\n"}, {"expected.status", "0\n"}},
       "fixture has no args file"},
  };
  // clang-format on
  return fixtures;
}

// The environment of the nested ctest: the runner reads the copy, and a
// regeneration asked of the outer run must not rewrite the new folders.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::string& golden_dir) {
    const char* update = std::getenv("KORVAX_UPDATE_GOLDEN");
    if (update) saved_update_ = update;
    had_update_ = update != nullptr;
    ::setenv("KORVAX_GOLDEN_DIR", golden_dir.c_str(), 1);
    ::unsetenv("KORVAX_UPDATE_GOLDEN");
  }
  ~ScopedEnvironment() {
    ::unsetenv("KORVAX_GOLDEN_DIR");
    if (had_update_) ::setenv("KORVAX_UPDATE_GOLDEN", saved_update_.c_str(), 1);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  bool had_update_ = false;
  std::string saved_update_;
};

std::string test_name(const std::string& folder) { return "Fixtures/Golden.OutputsMatch/" + folder; }

// What ctest printed for the test, from its result line ("... Passed" or
// "...***Failed" and, for a failure, its output) up to the next test.
std::string report_of(const std::string& ctest_output, const std::string& name) {
  const std::size_t at = ctest_output.find(": " + name + " .");
  if (at == std::string::npos) return "(not run)";
  const std::size_t next = ctest_output.find("\n    Start ", at);
  return ctest_output.substr(at + name.size() + 2, next == std::string::npos ? std::string::npos : next - at);
}

TEST(FixtureDiscovery, FoldersAddedAfterTheBuildRunAndWrongOnesFail) {
  const fs::path scratch = make_temp_dir("korvax-discovery");
  const fs::path golden = scratch / "golden";
  const fs::path tree = scratch / "tree";
  fs::copy(fs::path(KORVAX_TESTS_DIR) / "golden", golden, fs::copy_options::recursive);
  for (const AddedFixture& fixture : added_fixtures()) {
    fs::create_directories(golden / fixture.name);
    for (const auto& [name, contents] : fixture.files) write_file((golden / fixture.name / name).string(), contents);
  }
  fs::create_directories(tree);
  write_file((tree / "CTestTestfile.cmake").string(),
             std::string("include([==[") + KORVAX_GOLDEN_CTEST_FILE + "]==])\n");
  ScopedEnvironment environment(golden.string());

  // Every folder of the copy is listed, the old ones and the new ones.
  RunResult listing = run_program(tree.string(), KORVAX_CTEST, {"-N"});
  ASSERT_EQ(listing.status, 0) << listing.output << listing.errors;
  for (const auto& entry : fs::directory_iterator(golden))
    if (entry.is_directory()) {
      EXPECT_NE(listing.output.find(": " + test_name(entry.path().filename().string()) + "\n"), std::string::npos)
          << entry.path().filename() << " is not listed:\n"
          << listing.output;
    }

  RunResult run = run_program(tree.string(), KORVAX_CTEST, {"-R", "OutputsMatch/added_", "--output-on-failure"});
  EXPECT_NE(run.status, 0) << "the wrong fixtures must fail the run";
  for (const AddedFixture& fixture : added_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string report = report_of(run.output, test_name(fixture.name));
    const std::string result = report.substr(report.find_first_not_of(". "), 9);
    if (!fixture.failure) {
      EXPECT_EQ(result.substr(0, 6), "Passed") << report;
    } else {
      EXPECT_EQ(result, "***Failed") << report;
      EXPECT_NE(report.find(fixture.failure), std::string::npos) << report;
    }
  }
  fs::remove_all(scratch);
}

}  // namespace
