// libFuzzer target for korvax-port's converter, under the sanitizers: each
// input (tests/fuzz/port_fuzz_input.h) is converted in memory, and a broken
// property aborts the run like a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/port_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = port_fuzz_fault(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "korvax-port: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
