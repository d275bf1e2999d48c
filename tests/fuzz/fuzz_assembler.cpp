// libFuzzer target: assembles one generated source end to end, the whole
// program with its output files, under the sanitizers. The first byte of the
// input chooses the options; the global state is reset between inputs so that
// every run is deterministic.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/console.h"
#include "driver/run.h"
#include "fuzz/fuzz_options.h"

namespace {

// A fatal error or a critical re-open ends the program; here it ends the input.
struct ProgramEnded {
  int status;
};

[[noreturn]] void end_input(int status) { throw ProgramEnded{status}; }

const std::string& work_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/korvax-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::string path = made ? made : "/tmp";
    if (::chdir(path.c_str()) != 0) std::perror("chdir");
    return path;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  (void)work_dir();
  std::FILE* source = std::fopen("in.asm", "wb");
  if (!source) return 0;
  std::fwrite(data + 1, 1, size - 1, source);
  std::fclose(source);

  std::vector<std::string> args = fuzz_arguments(data[0], "in.asm");
  args.insert(args.begin(), "korvax");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  set_program_end_hook(end_input);
  reset_program_state();
  try {
    (void)run_assembler(static_cast<int>(args.size()), argv.data());
  } catch (const ProgramEnded&) {
  }
  reset_program_state();
  return 0;
}
