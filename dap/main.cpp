// korvax-dap: the debug adapter of the Korvax assembler, speaking the Debug
// Adapter Protocol on standard input and output over the project's simulator.
#include <unistd.h>

#include "dap/adapter.h"
#include "lsp/stdio_program.h"

int main(int argc, char** argv) {
  int status = lsp::stdio_program_arguments(argc, argv, "korvax-dap",
                                            "usage: korvax-dap [--stdio] | --version | --help\n"
                                            "Speaks the Debug Adapter Protocol on standard input and output.\n");
  if (status >= 0) return status;
  lsp::ignore_broken_pipes();
  return dap::serve(STDIN_FILENO, STDOUT_FILENO);
}
