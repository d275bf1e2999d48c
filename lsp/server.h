// The language server: reads messages from standard input, keeps the open
// documents, plans the assemblies (debounced, one child at a time) and
// answers requests from their results.
#pragma once

namespace lsp {

// Serves on the two descriptors until the client sends exit or closes the
// input; returns the exit status the protocol asks for: 0 after shutdown,
// else 1.
int serve(int input_fd, int output_fd);

}  // namespace lsp
