// What the server adds to an assembly's messages, from the texts the run
// read: the detail the error file leaves out (the unknown name, the value
// that does not fit, the distance of a branch out of reach, the other
// definition of a duplicate), each included file's messages repeated on the
// #include line that brought it in, and warnings that korvax does not count:
// a byte register used as a bit, code over code of an earlier org, code past
// FFFFh, a label never used, an EQU name whose value never fits its uses.
#pragma once
#include <functional>
#include <string>

#include "lsp/assembly.h"

namespace lsp {

// The text a file had in the run; none when it is gone.
using RunText = std::function<const std::string*(const std::string& path)>;

// Message texts keep the error file's category as their first words; the
// detail follows after ": ". Lines are the editor's (1-based), as the
// messages and instructions of `result` already count them.
void add_findings(AssemblyResult& result, const std::string& main, const RunText& text);

}  // namespace lsp
