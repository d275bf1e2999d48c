// The server's configuration: the chip and the case mode, and optionally the
// program's main file, taken from the editor's initializationOptions and
// settings and from the project file in the workspace root. Every source is
// assembled with the option words these give, as the korvax command line
// takes them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lsp/protocol.h"

namespace lsp {

// The project file: in the workspace root, option words as on the command
// line, separated by blanks or line ends; ";" starts a comment to the line's
// end. A word without a leading "-" or "/" names the program's main file,
// relative to the root.
constexpr const char* PROJECT_FILE_NAME = "korvax.options";

struct Configuration {
  std::vector<std::string> options;  // the chip and case words, in order
  std::string main_file;             // as written; empty when none is named
  std::vector<std::string> ignored;  // option words the server does not pass on
};

// The words of a project file's text, comments left out.
std::vector<std::string> option_words(const std::string& text);

// Sorts the words: chip options ("-80537", "/8031", ...) and the case option
// ("-c") are kept for the assembly; the output options (-d, -e, -h, -l, -m, -o,
// -q, -s) are the server's own business and are ignored.
Configuration configuration_from_words(const std::vector<std::string>& words);

// {"chip": "80537", "caseSensitive": true, "options": "-80537 -c"}: each field
// optional; null or anything else gives no words.
std::vector<std::string> words_from_settings(const Json& settings);

}  // namespace lsp
