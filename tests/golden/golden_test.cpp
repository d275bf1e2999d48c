// End-to-end fixtures: each folder under tests/golden holds a source, the
// command line (`args`) and the exact outputs the run must give. The runner
// discovers the folders, runs korvax in a scratch copy, masks the timing
// figures and compares; every object file is also read back with srec_cat.
// A fixture may hold a `stdin` file, fed to the run as its standard input,
// and a `sources` file naming files of the repository (one per line) that
// are copied in beside its own, so a fixture can run a program kept
// elsewhere, such as an example, without a copy of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures_root = fs::path(KORVAX_TESTS_DIR) / "golden";

// Expectation files and the output each one is compared with.
const std::set<std::string> output_extensions = {"lst", "obj", "err", "map", "rep"};
const std::set<std::string> other_expectations = {"console", "status", "files", "absent"};

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  if (!fs::exists(fixtures_root)) return names;
  for (const auto& entry : fs::directory_iterator(fixtures_root))
    if (entry.is_directory() && fs::exists(entry.path() / "args")) names.push_back(entry.path().filename().string());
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
    auto byte_at = [&](std::size_t i) { return static_cast<unsigned>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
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
  if (std::system("command -v srec_cat >/dev/null 2>&1") != 0) return;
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

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputsMatch) {
  const fs::path fixture = fixtures_root / GetParam();
  const bool update = std::getenv("KORVAX_UPDATE_GOLDEN") != nullptr;

  std::set<std::string> expected;
  for (const auto& entry : fs::directory_iterator(fixture)) {
    if (!is_expectation(entry.path())) continue;
    std::string kind = entry.path().extension().string().substr(1);
    ASSERT_TRUE(output_extensions.count(kind) || other_expectations.count(kind))
        << "unknown expectation file " << entry.path().filename();
    expected.insert(kind);
  }
  if (expected.empty() && update) expected = {"console", "status"};
  ASSERT_FALSE(expected.empty()) << "fixture has no expected.* file";

  const fs::path scratch = make_temp_dir("korvax-golden");
  for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
    fs::path relative = fs::relative(entry.path(), fixture);
    if (entry.is_directory()) fs::create_directories(scratch / relative);
    else if (!is_expectation(entry.path()) && relative != "args" && relative != "stdin" && relative != "sources")
      fs::copy_file(entry.path(), scratch / relative);
  }

  if (fs::exists(fixture / "sources")) {
    std::istringstream names(read_file((fixture / "sources").string()));
    std::string name;
    while (std::getline(names, name)) {
      if (name.empty()) continue;
      const fs::path from = fs::path(KORVAX_SOURCE_DIR) / name;
      ASSERT_TRUE(fs::exists(from)) << "sources names a missing file: " << name;
      fs::copy_file(from, scratch / from.filename());
    }
  }

  std::string args_line = read_file((fixture / "args").string());
  args_line = args_line.substr(0, args_line.find('\n'));
  // A fixture's `stdin` file, when it has one, is the run's standard input.
  const fs::path input = fixture / "stdin";
  RunResult run = run_program(scratch.string(), KORVAX_BINARY, split_args(args_line),
                              fs::exists(input) ? input.string() : std::string());
  EXPECT_EQ(run.errors, "") << "korvax wrote to standard error";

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
  if (expected.count("files")) {
    std::istringstream names(read_file((fixture / "expected.files").string()));
    std::string name;
    while (std::getline(names, name))
      if (!name.empty()) {
        EXPECT_TRUE(fs::exists(scratch / name)) << name << " was not created";
      }
  }

  if (expected.count("absent")) {
    std::istringstream names(read_file((fixture / "expected.absent").string()));
    std::string name;
    while (std::getline(names, name)) {
      if (!name.empty()) {
        EXPECT_FALSE(fs::exists(scratch / name)) << name << " must not be created";
      }
    }
  }

  for (const std::string& kind : expected) {
    if (kind == "files" || kind == "absent") continue;
    const fs::path expectation = fixture / ("expected." + kind);
    if (update) {
      if (actual.count(kind)) write_file(expectation.string(), actual[kind]);
      continue;
    }
    ASSERT_TRUE(actual.count(kind)) << "the run produced no ." << kind << " file (or more than one)";
    EXPECT_EQ(read_file(expectation.string()), actual[kind]) << "in expected." << kind;
  }
  fs::remove_all(scratch);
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
