// korvax-lsp: the language server of the Korvax assembler, speaking the
// Language Server Protocol on standard input and output.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/options.h"
#include "lsp/server.h"

namespace {

constexpr const char* USAGE = "usage: korvax-lsp [--stdio] | --version | --help\n";
constexpr int WRONG_ARGUMENT_STATUS = 2;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Clients that start every server with --stdio get the one transport there is.
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvax-lsp %s\n", PROGRAM_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    std::fputs(USAGE, stderr);
    return WRONG_ARGUMENT_STATUS;
  }
  // A client that goes away mid-write must not kill the server silently.
  std::signal(SIGPIPE, SIG_IGN);
  return lsp::serve(STDIN_FILENO, STDOUT_FILENO);
}
