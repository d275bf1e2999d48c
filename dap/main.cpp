// korvax-dap: the debug adapter of the Korvax assembler, speaking the Debug
// Adapter Protocol on standard input and output over the project's simulator.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "dap/adapter.h"
#include "driver/options.h"

namespace {

constexpr const char* USAGE =
    "usage: korvax-dap [--stdio] | --version | --help\n"
    "Speaks the Debug Adapter Protocol on standard input and output.\n";
constexpr int WRONG_ARGUMENT_STATUS = 2;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Clients that start every adapter with --stdio get the one transport there is.
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvax-dap %s\n", PROGRAM_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    std::fputs(USAGE, stderr);
    return WRONG_ARGUMENT_STATUS;
  }
  // A client that goes away mid-write must not end the adapter silently.
  std::signal(SIGPIPE, SIG_IGN);
  return dap::serve(STDIN_FILENO, STDOUT_FILENO);
}
