// The corpus of sources written for other assemblers, one folder per rule
// (and one whole program) under tests/port/corpus/. For each folder korvax-port must give the golden
// text and report, the text must convert to itself again, korvax must
// assemble it without an error, and an independent assembler given the
// original (translated to its dotted syntax here) must place the same bytes
// at every address, compared with srecord's srec_cmp.
//
// A folder holds source.a51 and expected.asm and expected.notes (standard
// output and standard error), and optionally: args (options, one a line),
// expected.status (a refusal), oracle.sed (sed commands for the translation,
// run before tests/port/as31_dialect.sed) and oracle.prelude
// (lines the translation puts first, such as a derivative's SFR addresses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/as31_oracle.h"
#include "support/external_program.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string corpus_dir = std::string(KORVAX_TESTS_DIR) + "/port/corpus";

// as31 on the translation of work/source.a51 places the bytes of korvax's
// object file `object` at every address.
void expect_as31_agrees(const fs::path& folder, const std::string& work, const std::string& object) {
  const std::string translated = as31_source(folder, work);
  write_file(work + "/oracle.asm", translated);
  const RunResult theirs = run_program(work, "as31", {"-Fhex", "-Ooracle.hex", "oracle.asm"});
  ASSERT_EQ(theirs.status, 0) << theirs.output << theirs.errors << "\n" << translated;
  const RunResult compared = run_program(work, "srec_cmp", {object, "-intel", "oracle.hex", "-intel"});
  EXPECT_EQ(compared.status, 0) << compared.output << compared.errors << "\n" << translated;
}

std::vector<std::string> args_of(const fs::path& folder) {
  std::vector<std::string> args;
  if (fs::exists(folder / "args"))
    for (const std::string& arg : lines_of(read_file((folder / "args").string())))
      if (!arg.empty()) args.push_back(arg);
  return args;
}

std::string optional_file(const fs::path& path) { return fs::exists(path) ? read_file(path.string()) : ""; }

class PortCorpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    folder_ = fs::path(corpus_dir) / GetParam();
    work_ = make_temp_dir("korvax-port-" + GetParam());
    fs::copy_file(folder_ / "source.a51", fs::path(work_) / "source.a51");
  }
  void TearDown() override { fs::remove_all(work_); }

  int expected_status() const {
    const std::string text = optional_file(folder_ / "expected.status");
    return text.empty() ? 0 : std::stoi(text);
  }

  RunResult convert(const std::string& input) {
    std::vector<std::string> args = args_of(folder_);
    args.push_back(input);
    return run_program(work_, KORVAX_PORT_BINARY, args);
  }

  fs::path folder_;
  std::string work_;
};

TEST_P(PortCorpus, GivesTheGoldenTextAndReport) {
  const RunResult result = convert("source.a51");
  EXPECT_EQ(result.status, expected_status()) << result.errors;
  EXPECT_EQ(result.output, optional_file(folder_ / "expected.asm"));
  EXPECT_EQ(result.errors, read_file((folder_ / "expected.notes").string()));
}

// The folders whose source converts completely.
class ConvertedCorpus : public PortCorpus {};

TEST_P(ConvertedCorpus, ConvertedTextConvertsToItself) {
  write_file(work_ + "/converted.asm", read_file((folder_ / "expected.asm").string()));
  const RunResult again = convert("converted.asm");
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.errors, "");
  EXPECT_EQ(again.output, read_file((folder_ / "expected.asm").string()));
}

TEST_P(ConvertedCorpus, KorvaxAndAs31GiveTheSameBytes) {
  REQUIRE_PROGRAM("as31", "as31");
  REQUIRE_PROGRAM("srec_cmp", "srecord");
  REQUIRE_PROGRAM("sed", "sed");
  write_file(work_ + "/converted.asm", read_file((folder_ / "expected.asm").string()));
  std::vector<std::string> korvax_args = {"converted.asm", "-o", "-e", "-d", "-qx"};
  for (const std::string& arg : args_of(folder_))
    if (arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9') korvax_args.push_back(arg);
  const RunResult ours = run_program(work_, KORVAX_BINARY, korvax_args);
  ASSERT_EQ(ours.status, 0) << read_file(work_ + "/converted.err");

  expect_as31_agrees(folder_, work_, "converted.obj");
}

// The text of the first fenced block after `heading` in `text`, or "".
std::string block_after(const std::string& text, const std::string& heading) {
  const std::size_t at = text.find(heading);
  if (at == std::string::npos) return "";
  const std::size_t open = text.find("```\n", at);
  if (open == std::string::npos) return "";
  const std::size_t start = open + 4;
  const std::size_t close = text.find("\n```", start);
  if (close == std::string::npos) return "";
  return text.substr(start, close + 1 - start);
}

// The README's before/after example is the readme_example folder, word for word.
TEST(PortReadme, ExampleIsTheCorpusFolder) {
  const std::string readme = read_file(std::string(KORVAX_SOURCE_DIR) + "/README.md");
  const fs::path folder = fs::path(corpus_dir) / "readme_example";
  EXPECT_EQ(block_after(readme, "Before (`blink.a51`)"), read_file((folder / "source.a51").string()));
  EXPECT_EQ(block_after(readme, "After (`blink.asm`"), read_file((folder / "expected.asm").string()));
  std::string notes = read_file((folder / "expected.notes").string());
  for (std::size_t at = notes.find("source.a51"); at != std::string::npos; at = notes.find("source.a51", at))
    notes.replace(at, 10, "blink.a51");
  EXPECT_EQ(block_after(readme, "and on standard error"), notes);
  EXPECT_NE(readme.find("korvax-port blink.a51 blink.asm\n"), std::string::npos);
}

// Whole programs under tests/port/projects/: a folder holds source/ (the
// original files, main.a51 first read), expected/ (the output folder, file
// for file), expected.notes and optionally args and the oracle files above.
const std::string projects_dir = std::string(KORVAX_TESTS_DIR) + "/port/projects";

std::map<std::string, std::string> files_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path().string());
  return files;
}

class PortProject : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    folder_ = fs::path(projects_dir) / GetParam();
    work_ = make_temp_dir("korvax-port-project-" + GetParam());
    fs::copy(folder_ / "source", work_, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(work_); }

  RunResult convert(const std::string& dir, const std::string& input, const std::string& out) {
    std::vector<std::string> args = dir == work_ ? args_of(folder_) : std::vector<std::string>{};
    for (const std::string& arg : {input, std::string("-d"), out}) args.push_back(arg);
    return run_program(dir, KORVAX_PORT_BINARY, args);
  }

  fs::path folder_;
  std::string work_;
};

TEST_P(PortProject, GivesTheGoldenFolderTwiceAndConvertsToItself) {
  const auto expected = files_under(folder_ / "expected");
  for (int run = 0; run < 2; ++run) {
    const RunResult result = convert(work_, "main.a51", "out");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, read_file((folder_ / "expected.notes").string()));
    EXPECT_EQ(files_under(fs::path(work_) / "out"), expected);
  }
  const RunResult again = convert(work_ + "/out", "main.asm", "../again");
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.errors, "");
  EXPECT_EQ(files_under(fs::path(work_) / "again"), expected);
}

TEST_P(PortProject, KorvaxAndAs31GiveTheSameBytes) {
  REQUIRE_PROGRAM("as31", "as31");
  REQUIRE_PROGRAM("srec_cmp", "srecord");
  REQUIRE_PROGRAM("sed", "sed");
  const std::string out = work_ + "/out";
  ASSERT_EQ(convert(work_, "main.a51", "out").status, 0);
  const RunResult ours = run_program(out, KORVAX_BINARY, {"main.asm", "-o", "-e", "-qx"});
  ASSERT_EQ(ours.status, 0) << read_file(out + "/main.err");

  write_file(work_ + "/source.a51", flattened(fs::path(work_) / "main.a51", work_, args_of(folder_)));
  expect_as31_agrees(folder_, work_, "out/main.obj");
}

std::vector<std::string> folders_in(const std::string& dir) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The README's whole-program example is the readme_example project, file for file.
TEST(PortReadme, ProgramExampleIsTheProjectFolder) {
  const std::string readme = read_file(std::string(KORVAX_SOURCE_DIR) + "/README.md");
  const fs::path folder = fs::path(projects_dir) / "readme_example";
  for (const auto& [name, text] : files_under(folder / "source"))
    EXPECT_EQ(block_after(readme, "Before: `" + name + "`"), text) << name;
  for (const auto& [name, text] : files_under(folder / "expected"))
    EXPECT_EQ(block_after(readme, "After: `out/" + name + "`"), text) << name;
  EXPECT_EQ(block_after(readme, "and the report, each line naming its own file"),
            read_file((folder / "expected.notes").string()));
  EXPECT_NE(readme.find("korvax-port main.a51 -d out && cd out && korvax main.asm -o\n"), std::string::npos);
}

std::vector<std::string> corpus_folders(bool converted_only) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(corpus_dir))
    if (entry.is_directory() && !(converted_only && fs::exists(entry.path() / "expected.status")))
      folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string folder_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Rules, PortCorpus, ::testing::ValuesIn(corpus_folders(false)), folder_name);
INSTANTIATE_TEST_SUITE_P(Rules, ConvertedCorpus, ::testing::ValuesIn(corpus_folders(true)), folder_name);
INSTANTIATE_TEST_SUITE_P(Programs, PortProject, ::testing::ValuesIn(folders_in(projects_dir)), folder_name);

}  // namespace
