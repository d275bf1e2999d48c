#include "lsp/stdio_program.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/options.h"

namespace lsp {

namespace {

constexpr int WRONG_ARGUMENT_STATUS = 2;

}  // namespace

int stdio_program_arguments(int argc, char** argv, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", name, PROGRAM_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    std::fputs(usage, stderr);
    return WRONG_ARGUMENT_STATUS;
  }
  return -1;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace lsp
