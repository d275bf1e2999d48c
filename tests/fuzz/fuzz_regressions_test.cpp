// Every input the fuzzer ever failed on, replayed two ways: in this process
// exactly as the fuzz target ran it (files in memory, fuzz_input.h), where a
// sanitizer report ends the test; and through the korvax binary on disk, with
// the input's files written into a scratch folder, where the run must end
// normally and leave standard error empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fuzz/fuzz_input.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> findings() {
  std::vector<fs::path> inputs;
  const fs::path folder = fs::path(KORVAX_TESTS_DIR) / "fuzz" / "regressions";
  if (fs::exists(folder))
    for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// A name the scratch folder can hold as it is: relative, inside it.
bool stays_in_folder(const std::string& name) {
  const fs::path path(name);
  if (name.empty() || name.size() > 200 || path.is_absolute()) return false;
  for (const fs::path& part : path)
    if (part == "..") return false;
  return true;
}

TEST(FuzzRegressions, FramingSplitsTheMainSourceAndItsFiles) {
  const std::string input = std::string(1, '\x05') + "#include a.inc\n%%a.inc\n\tnop\n%%sub/b.inc\nlast";
  std::vector<FuzzFile> files = split_fuzz_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, FUZZ_MAIN_SOURCE);
  EXPECT_EQ(std::string(files[0].text, files[0].size), "#include a.inc\n");
  EXPECT_EQ(files[1].name, "a.inc");
  EXPECT_EQ(std::string(files[1].text, files[1].size), "\tnop\n");
  EXPECT_EQ(files[2].name, "sub/b.inc");
  EXPECT_EQ(std::string(files[2].text, files[2].size), "last");
  // "%%" only counts at the start of a line; no marker, one file.
  const std::string plain = std::string(1, '\0') + "\tdb '%%'\n";
  files = split_fuzz_input(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::string(files[0].text, files[0].size), "\tdb '%%'\n");
}

// On disk an input could read a file that an earlier one left behind; here
// every input starts from its own files alone.
TEST(FuzzRegressions, NoInputReadsWhatAnEarlierOneWrote) {
  auto run = [](MemoryFileSystem& files, const std::string& input) {
    return run_fuzz_input(files, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  };
  // -l writes source.lst; included as a source, its lines would be errors.
  const std::string writes_listing = std::string(1, '\x01') + "\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n";
  const std::string includes_listing = std::string(1, '\0') + "#include source.lst\n\tnop\n";
  MemoryFileSystem fresh, used;
  const int alone = run(fresh, includes_listing);
  EXPECT_EQ(alone, 2);  // no source.lst: the include fails in both passes
  ASSERT_EQ(run(used, writes_listing), 0);
  EXPECT_EQ(run(used, includes_listing), alone);
}

TEST(FuzzRegressions, EveryFindingAssemblesCleanly) {
  MemoryFileSystem files;
  for (const fs::path& path : findings()) {
    const std::string input = read_file(path.string());
    if (input.empty()) continue;
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    int status = run_fuzz_input(files, data, input.size());
    EXPECT_GE(status, 0) << path.filename();

    std::vector<FuzzFile> parts = split_fuzz_input(data, input.size());
    if (!std::all_of(parts.begin(), parts.end(), [](const FuzzFile& f) { return stays_in_folder(f.name); })) continue;
    std::string dir = make_temp_dir("korvax-fuzz-replay");
    for (const FuzzFile& part : parts) {
      fs::create_directories((fs::path(dir) / part.name).parent_path());
      write_file(dir + "/" + part.name, std::string(part.text, part.size));
    }
    RunResult run =
        run_program(dir, KORVAX_BINARY, fuzz_arguments(static_cast<std::uint8_t>(input[0]), FUZZ_MAIN_SOURCE));
    EXPECT_GE(run.status, 0) << path.filename();
    EXPECT_EQ(run.errors, "") << path.filename();
    fs::remove_all(dir);
  }
}

}  // namespace
