// The command line of the programs that speak JSON messages on standard
// input and output (korvax-lsp, korvax-dap): --stdio, --version, --help.
#pragma once

namespace lsp {

// Answers --version and --help and refuses any other word but --stdio
// (clients that start every server with it get the one transport there is).
// Returns -1 when the program should go on and serve, else its exit status.
[[nodiscard]] int stdio_program_arguments(int argc, char** argv, const char* name, const char* usage);

// Keeps a client that goes away mid-write from ending the program silently.
void ignore_broken_pipes();

}  // namespace lsp
