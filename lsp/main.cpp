// korvax-lsp: the language server of the Korvax assembler, speaking the
// Language Server Protocol on standard input and output.
#include <unistd.h>

#include "lsp/server.h"
#include "lsp/stdio_program.h"

int main(int argc, char** argv) {
  int status =
      lsp::stdio_program_arguments(argc, argv, "korvax-lsp", "usage: korvax-lsp [--stdio] | --version | --help\n");
  if (status >= 0) return status;
  lsp::ignore_broken_pipes();
  return lsp::serve(STDIN_FILENO, STDOUT_FILENO);
}
