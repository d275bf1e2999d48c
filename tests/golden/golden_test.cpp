// End-to-end fixtures: each folder under tests/golden holds a source, one or
// more command lines and the exact outputs each must give. The runner lists
// the folders when it starts (so a folder added after the build runs too),
// runs the program in a scratch copy for each command line, masks the timing
// figures and compares; every object file is also read back with srec_cat.
// tests/golden/README.md describes every file a folder may hold.
//
// The environment chooses what runs: KORVAX_GOLDEN_PROGRAM is the program's
// command line, split at blanks (default: the korvax binary of this build),
// for example "node /abs/build-wasm/korvax.js"; KORVAX_GOLDEN_DIR is the
// folder of fixtures (default: tests/golden); KORVAX_UPDATE_GOLDEN rewrites
// the expectation files from what the runs give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/external_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

fs::path fixtures_root() {
  const char* chosen = std::getenv("KORVAX_GOLDEN_DIR");
  return chosen && *chosen ? fs::path(chosen) : fs::path(KORVAX_TESTS_DIR) / "golden";
}

// Expectation files and the output each one is compared with.
const std::set<std::string> output_extensions = {"lst", "obj", "err", "map", "rep"};
const std::set<std::string> other_expectations = {"console", "status", "files", "absent"};

// A command line of a fixture: `args` (the case "") or `args.<case>`, with
// its expectations `expected.<kind>` or `expected.<case>.<kind>`.
bool is_args_file(const std::string& name) { return name == "args" || name.rfind("args.", 0) == 0; }
std::string case_of_args(const std::string& name) { return name == "args" ? std::string() : name.substr(5); }

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  const fs::path root = fixtures_root();
  if (!fs::is_directory(root)) return names;
  // Every folder is a fixture, so one whose args file is missing or
  // misnamed fails instead of being passed over.
  for (const auto& folder : fs::directory_iterator(root))
    if (folder.is_directory()) names.push_back(folder.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Splits the command line at blanks; "..." keeps blanks, "" is an empty argument.
std::vector<std::string> split_args(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      arg = line.substr(i + 1, close - i - 1);
      i = close == std::string::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

std::string mask_timings(const std::string& text) {
  static const std::regex timing("(time : ) *[0-9]+\\.[0-9]+( seconds)");
  return std::regex_replace(text, timing, "$1  #.###$2");
}

bool is_expectation(const fs::path& path) { return path.filename().string().rfind("expected.", 0) == 0; }

// Files of a fixture that the runner reads itself and does not copy.
bool is_runner_file(const fs::path& relative) {
  const std::string name = relative.string();
  return is_expectation(relative) || is_args_file(name) || name == "stdin" || name.rfind("stdin.", 0) == 0 ||
         name == "sources";
}

// The program to run and its leading arguments.
std::vector<std::string> program_command() {
  const char* line = std::getenv("KORVAX_GOLDEN_PROGRAM");
  if (!line || !*line) return {KORVAX_BINARY};
  std::vector<std::string> words;
  std::istringstream blanks(line);
  std::string word;
  while (blanks >> word) words.push_back(word);
  return words.empty() ? std::vector<std::string>{KORVAX_BINARY} : words;
}

// The names listed one per line in a fixture file.
std::vector<std::string> listed_names(const fs::path& file) {
  std::vector<std::string> names;
  std::istringstream lines(read_file(file.string()));
  std::string name;
  while (std::getline(lines, name))
    if (!name.empty()) names.push_back(name);
  return names;
}

// The one file of the scratch folder with this extension, or "" when there
// is none or more than one.
std::string produced_file(const fs::path& dir, const std::string& extension) {
  std::string found;
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == "." + extension && !is_expectation(entry.path())) {
      found = entry.path().string();
      ++count;
    }
  }
  return count == 1 ? found : std::string();
}

// Address -> byte of an Intel HEX text; false on any malformed line.
bool parse_hex(const std::string& text, std::map<unsigned, unsigned>& bytes, bool& overlaps) {
  std::istringstream lines(text);
  std::string line;
  unsigned upper = 0;
  overlaps = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line[0] != ':' || line.size() < 11) return false;
    auto byte_at = [&](std::size_t i) {
      return static_cast<unsigned>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
    };
    unsigned count = byte_at(0);
    if (line.size() != 11 + 2 * count) return false;
    unsigned address = byte_at(1) << 8 | byte_at(2);
    unsigned type = byte_at(3);
    unsigned sum = 0;
    for (unsigned i = 0; i < count + 5; ++i) sum += byte_at(i);
    if (sum % 256 != 0) return false;
    if (type == 4) upper = (byte_at(4) << 8 | byte_at(5)) << 16;
    if (type != 0) continue;
    for (unsigned i = 0; i < count; ++i) {
      unsigned place = upper + address + i;
      if (bytes.count(place)) overlaps = true;
      bytes[place] = byte_at(4 + i);
    }
  }
  return true;
}

void check_hex_read_back(const fs::path& scratch, const std::string& object_path) {
  std::string text = read_file(object_path);
  if (text.empty()) return;
  std::map<unsigned, unsigned> ours;
  bool overlaps = false;
  ASSERT_TRUE(parse_hex(text, ours, overlaps)) << "object file is not well-formed Intel HEX";
  // srec_cat refuses a file without data records; the end record alone was
  // checked above.
  if (ours.empty()) return;
  // Missing srec_cat marks the fixture skipped after its own comparisons.
  REQUIRE_PROGRAM("srec_cat", "srecord");
  RunResult read_back = run_program(scratch.string(), "srec_cat",
                                    {object_path, "-Intel", "-multiple", "-o", "-", "-Intel", "-Output_Block_Size=16"});
  ASSERT_EQ(read_back.status, 0) << "srec_cat could not read the object file: " << read_back.errors;
  // Where addresses repeat, which copy a reader keeps is its own choice.
  if (overlaps) return;
  std::map<unsigned, unsigned> theirs;
  bool unused;
  ASSERT_TRUE(parse_hex(read_back.output, theirs, unused));
  EXPECT_EQ(ours, theirs) << "srec_cat reads other bytes from the object file";
}

// One command line of a fixture and the expectations that belong to it.
struct FixtureCase {
  std::string name;                          // "" for `args`
  std::map<std::string, fs::path> expected;  // kind -> expectation file
};

// The fixture's command lines with their expectations; fails on an
// expectation file of an unknown kind or of a command line the folder lacks.
std::vector<FixtureCase> fixture_cases(const fs::path& fixture, bool update) {
  std::map<std::string, FixtureCase> cases;
  for (const auto& entry : fs::directory_iterator(fixture)) {
    const std::string name = entry.path().filename().string();
    if (is_args_file(name)) cases[case_of_args(name)].name = case_of_args(name);
  }
  EXPECT_FALSE(cases.empty()) << "fixture has no args file (nor args.<case>)";
  for (const auto& entry : fs::directory_iterator(fixture)) {
    if (!is_expectation(entry.path())) continue;
    const std::string rest = entry.path().filename().string().substr(std::string("expected.").size());
    const std::size_t dot = rest.rfind('.');
    const std::string case_name = dot == std::string::npos ? std::string() : rest.substr(0, dot);
    const std::string kind = dot == std::string::npos ? rest : rest.substr(dot + 1);
    EXPECT_TRUE(output_extensions.count(kind) || other_expectations.count(kind))
        << "unknown expectation file " << entry.path().filename();
    EXPECT_TRUE(cases.count(case_name)) << entry.path().filename() << " has no "
                                        << (case_name.empty() ? std::string("args") : "args." + case_name) << " file";
    if (cases.count(case_name)) cases[case_name].expected[kind] = entry.path();
  }
  std::vector<FixtureCase> list;
  for (auto& [name, one] : cases) {
    if (one.expected.empty() && update) {
      const std::string prefix = name.empty() ? "expected." : "expected." + name + ".";
      for (const char* kind : {"console", "status"}) one.expected[kind] = fixture / (prefix + kind);
    }
    EXPECT_FALSE(one.expected.empty()) << "command line " << (name.empty() ? "args" : "args." + name)
                                       << " has no expected.* file";
    list.push_back(one);
  }
  return list;
}

// Copies the fixture's own files (not the runner's) and the repository
// files its `sources` names into a fresh scratch folder.
fs::path scratch_copy(const fs::path& fixture) {
  const fs::path scratch = make_temp_dir("korvax-golden");
  for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
    // Lexically: fs::relative would follow a link to the file it names.
    fs::path relative = entry.path().lexically_relative(fixture);
    // A symbolic link stays a link, so a fixture can name one file twice.
    if (entry.is_symlink())
      fs::copy_symlink(entry.path(), scratch / relative);
    else if (entry.is_directory())
      fs::create_directories(scratch / relative);
    else if (!is_runner_file(relative))
      fs::copy_file(entry.path(), scratch / relative);
  }
  if (fs::exists(fixture / "sources")) {
    for (const std::string& name : listed_names(fixture / "sources")) {
      const fs::path from = fs::path(KORVAX_SOURCE_DIR) / name;
      EXPECT_TRUE(fs::exists(from)) << "sources names a missing file: " << name;
      if (fs::exists(from)) fs::copy_file(from, scratch / from.filename());
    }
  }
  return scratch;
}

// Runs one command line in its own scratch copy and compares what it gives.
void run_case(const fs::path& fixture, const FixtureCase& one, bool update) {
  const std::string suffix = one.name.empty() ? std::string() : "." + one.name;
  SCOPED_TRACE("command line args" + suffix);
  const fs::path scratch = scratch_copy(fixture);

  std::string args_line = read_file((fixture / ("args" + suffix)).string());
  args_line = args_line.substr(0, args_line.find('\n'));
  std::vector<std::string> command = program_command();
  for (const std::string& arg : split_args(args_line)) command.push_back(arg);
  // The case's `stdin.<case>` file, or else the folder's `stdin`, is the
  // run's standard input.
  fs::path input = fixture / ("stdin" + suffix);
  if (!fs::exists(input)) input = fixture / "stdin";
  RunResult run =
      run_program(scratch.string(), command[0], std::vector<std::string>(command.begin() + 1, command.end()),
                  fs::exists(input) ? input.string() : std::string());
  EXPECT_EQ(run.errors, "") << command[0] << " wrote to standard error";

  std::map<std::string, std::string> actual;
  actual["console"] = mask_timings(run.output);
  actual["status"] = std::to_string(run.status) + "\n";
  for (const std::string& extension : output_extensions) {
    std::string path = produced_file(scratch, extension);
    if (path.empty()) continue;
    std::string contents = read_file(path);
    actual[extension] = extension == "rep" ? mask_timings(contents) : contents;
    if (extension == "obj") check_hex_read_back(scratch, path);
  }

  for (const auto& [kind, expectation] : one.expected) {
    if (kind == "files") {
      for (const std::string& name : listed_names(expectation))
        EXPECT_TRUE(fs::exists(scratch / name)) << name << " was not created";
    } else if (kind == "absent") {
      for (const std::string& name : listed_names(expectation))
        EXPECT_FALSE(fs::exists(scratch / name)) << name << " must not be created";
    } else if (update) {
      if (actual.count(kind)) write_file(expectation.string(), actual[kind]);
    } else if (!actual.count(kind)) {
      ADD_FAILURE() << "the run produced no ." << kind << " file (or more than one)";
    } else {
      EXPECT_EQ(read_file(expectation.string()), actual[kind]) << "in " << expectation.filename().string();
    }
  }
  fs::remove_all(scratch);
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputsMatch) {
  const fs::path fixture = fixtures_root() / GetParam();
  const bool update = std::getenv("KORVAX_UPDATE_GOLDEN") != nullptr;
  const std::vector<FixtureCase> cases = fixture_cases(fixture, update);
  if (HasFailure()) return;
  for (const FixtureCase& one : cases) run_case(fixture, one, update);
}

// A fixture folder that is missing or empty (a mistyped KORVAX_GOLDEN_DIR)
// would leave no fixture test at all, and nothing would fail.
TEST(GoldenFixtures, FolderHoldsFixtures) {
  ASSERT_TRUE(fs::is_directory(fixtures_root())) << fixtures_root() << " is not a folder";
  EXPECT_FALSE(fixture_names().empty()) << fixtures_root() << " holds no fixture folder";
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(fixture_names()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
