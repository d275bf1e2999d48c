// Public programs written for other assemblers, under tests/port/real/ (one
// folder per repository, SOURCES.md says where each file comes from and under
// which licence). Every program listed in expected.tsv is converted as a
// project (korvax-port main -d out), the converted folder is assembled by
// korvax, and the original, its includes put in place and translated to
// as31's dialect, is assembled by as31: the outcome must be the listed one.
//
//   same      korvax and as31 place the same bytes at every address
//   refused   korvax-port refuses it; the detail is its first error
//   differs   the bytes differ; the detail is the first address that does
//   unchecked as31 cannot read the translation; the detail is its first error
//
// One test per repository. KORVAX_REAL_CORPUS=DIR runs the same over another
// folder (such as programs whose licence does not let them be committed), and
// KORVAX_REAL_CORPUS_WRITE=1 writes the outcomes found into DIR/expected.tsv
// instead of checking them (one test), listing every .a51/.asm/.src file there
// that no other file includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/as31_oracle.h"
#include "support/external_program.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  const char* other = std::getenv("KORVAX_REAL_CORPUS");
  return other && *other ? fs::path(other) : fs::path(KORVAX_TESTS_DIR) / "port" / "real";
}

bool writing() {
  const char* write = std::getenv("KORVAX_REAL_CORPUS_WRITE");
  return write && std::string(write) == "1";
}

struct Listed {
  std::string outcome;
  std::string main;  // path under the corpus folder
  std::string detail;
};

std::vector<Listed> listed_programs(const fs::path& dir) {
  std::vector<Listed> programs;
  if (!fs::exists(dir / "expected.tsv")) return programs;
  for (const std::string& line : lines_of(read_file((dir / "expected.tsv").string()))) {
    if (line.empty() || line[0] == '#') continue;
    Listed listed;
    std::istringstream fields(line);
    std::getline(fields, listed.outcome, '\t');
    std::getline(fields, listed.main, '\t');
    std::getline(fields, listed.detail);
    programs.push_back(listed);
  }
  return programs;
}

std::string first_line_with(const std::string& text, const std::string& word) {
  for (const std::string& line : lines_of(text))
    if (line.find(word) != std::string::npos) return line;
  return lines_of(text).empty() ? "" : lines_of(text).front();
}

struct Outcome {
  std::string outcome;
  std::string detail;
  std::set<std::string> files;  // the main file and the files it includes, under the corpus folder
};

// The outcome of `main` (a path under `dir`), worked out in a scratch copy
// of its repository's folder.
Outcome outcome_of(const fs::path& dir, const std::string& main) {
  const std::string repository = fs::path(main).begin()->string();
  const std::string work = make_temp_dir("korvax-real");
  fs::copy(dir / repository, fs::path(work) / repository, fs::copy_options::recursive);
  const fs::path original = fs::path(work) / main;
  const fs::path folder = original.parent_path();
  // A name of its own, so that korvax's output names do not depend on dots or
  // blanks in the original's name.
  fs::copy_file(original, folder / "under_test.a51");
  Outcome result;
  std::vector<fs::path> used;
  const std::string oracle_text = flattened(folder / "under_test.a51", folder, {}, &used);
  result.files.insert(main);
  for (const fs::path& file : used) result.files.insert(fs::relative(file, work).generic_string());

  const RunResult converted = run_program(folder.string(), KORVAX_PORT_BINARY, {"under_test.a51", "-d", "out"});
  if (converted.status != 0) {
    const std::string error = first_line_with(converted.errors, ": error: ");
    result.outcome = "refused";
    result.detail = error.substr(0, 300);
    fs::remove_all(work);
    return result;
  }
  const std::string out = (folder / "out").string();
  const RunResult ours = run_program(out, KORVAX_BINARY, {"under_test.asm", "-o", "-e", "-qx"});
  if (ours.status != 0) {
    result.outcome = "differs";
    result.detail = "korvax rejects the converted text: " + first_line_with(read_file(out + "/under_test.err"), "");
    fs::remove_all(work);
    return result;
  }
  write_file((folder / "flat.a51").string(), oracle_text);
  write_file((folder / "oracle.asm").string(), as31_source(folder, folder.string(), "flat.a51"));
  const RunResult theirs = run_program(folder.string(), "as31", {"-Fhex", "-Ooracle.hex", "oracle.asm"});
  if (theirs.status != 0 || !fs::exists(folder / "oracle.hex")) {
    result.outcome = "unchecked";
    result.detail = "as31: " + first_line_with(theirs.output + theirs.errors, "rror").substr(0, 200);
    fs::remove_all(work);
    return result;
  }
  const std::map<int, int> mine = intel_hex_bytes(read_file(out + "/under_test.obj"));
  const std::map<int, int> other = intel_hex_bytes(read_file((folder / "oracle.hex").string()));
  result.outcome = "same";
  for (auto a = mine.begin(), b = other.begin(); a != mine.end() || b != other.end();) {
    char text[96];
    if (a != mine.end() && b != other.end() && *a == *b) {
      ++a;
      ++b;
      continue;
    }
    if (a != mine.end() && (b == other.end() || a->first < b->first))
      std::snprintf(text, sizeof text, "%04XH: korvax %02XH, as31 nothing", a->first, a->second);
    else if (b != other.end() && (a == mine.end() || b->first < a->first))
      std::snprintf(text, sizeof text, "%04XH: korvax nothing, as31 %02XH", b->first, b->second);
    else
      std::snprintf(text, sizeof text, "%04XH: korvax %02XH, as31 %02XH", a->first, a->second, b->second);
    result.outcome = "differs";
    result.detail = text;
    break;
  }
  fs::remove_all(work);
  return result;
}

// Every source file under `dir` that no other file there includes.
std::vector<std::string> mains_under(const fs::path& dir) {
  std::set<fs::path> sources, included;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".a51" && ext != ".asm" && ext != ".src" && ext != ".inc") continue;
    std::vector<fs::path> used;
    flattened(entry.path(), entry.path().parent_path(), {}, &used);
    for (const fs::path& file : used) included.insert(fs::weakly_canonical(file));
    if (ext != ".inc") sources.insert(fs::weakly_canonical(entry.path()));
  }
  std::vector<std::string> mains;
  const fs::path root = fs::weakly_canonical(dir);
  for (const fs::path& file : sources)
    if (!included.count(file)) mains.push_back(fs::relative(file, root).generic_string());
  return mains;
}

// One test for each repository of the list (or, when writing, one for all).
class PortRealCorpus : public ::testing::TestWithParam<std::string> {};

void print_figure(const std::map<std::string, std::size_t>& figure, const std::set<std::string>& files) {
  std::size_t programs = 0;
  for (const auto& entry : figure) programs += entry.second;
  std::string summary = std::to_string(programs) + " programs in " + std::to_string(files.size()) + " files:";
  for (const auto& [outcome, count] : figure) summary += " " + outcome + " " + std::to_string(count);
  std::printf("%s\n", summary.c_str());
}

TEST_P(PortRealCorpus, EachProgramGivesItsListedOutcome) {
  REQUIRE_PROGRAM("as31", "as31");
  REQUIRE_PROGRAM("sed", "sed");
  const fs::path dir = corpus_dir();
  std::map<std::string, std::size_t> figure;  // programs by outcome
  std::set<std::string> files;
  if (writing()) {
    std::string table;
    for (const std::string& main : mains_under(dir)) {
      const Outcome found = outcome_of(dir, main);
      table += found.outcome + "\t" + main + "\t" + found.detail + "\n";
      ++figure[found.outcome];
      files.insert(found.files.begin(), found.files.end());
    }
    write_file((dir / "expected.tsv").string(), table);
  } else {
    for (const Listed& listed : listed_programs(dir)) {
      if (fs::path(listed.main).begin()->string() != GetParam()) continue;
      const Outcome found = outcome_of(dir, listed.main);
      EXPECT_EQ(found.outcome + "\t" + found.detail, listed.outcome + "\t" + listed.detail) << listed.main;
      ++figure[found.outcome];
      files.insert(found.files.begin(), found.files.end());
    }
    EXPECT_FALSE(figure.empty()) << GetParam();
  }
  print_figure(figure, files);
}

std::vector<std::string> repositories() {
  if (writing()) return {"all"};
  std::set<std::string> names;
  for (const Listed& listed : listed_programs(corpus_dir())) names.insert(fs::path(listed.main).begin()->string());
  return {names.begin(), names.end()};
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Repositories, PortRealCorpus, ::testing::ValuesIn(repositories()), test_name);

}  // namespace
