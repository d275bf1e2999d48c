// libFuzzer target: assembles one generated program end to end, the whole
// program with its output files, under the sanitizers, without touching the
// disk. The input's first byte chooses the options; the rest is the main
// source and up to 31 included files, each begun by a line "%%name"
// (fuzz_input.h has the framing; korvax.dict has the marker). Sources and
// outputs live in one MemoryFileSystem that is emptied before every input,
// so every run is deterministic, no folder is made anywhere, and a relative
// corpus path works.
#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"

namespace {

MemoryFileSystem& fuzz_files() {
  static MemoryFileSystem files;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fatal error waits for a key only when standard input is a terminal;
  // the fuzzer must never wait, even when started from one.
  int null_input = ::open("/dev/null", O_RDONLY);
  if (null_input >= 0) {
    ::dup2(null_input, STDIN_FILENO);
    ::close(null_input);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)run_fuzz_input(fuzz_files(), data, size);
  return 0;
}
