// libFuzzer target for what korvax-run loads and runs, under the sanitizers:
// each input (tests/fuzz/run_fuzz_input.h) is an object file or raw code with
// pin pulses and UART input, run for a bounded number of cycles; a broken
// property aborts the run like a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/run_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = run_fuzz_fault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "korvax-run: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
