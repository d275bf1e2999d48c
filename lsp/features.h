// The requests an editor makes at a position: hover, definition, references,
// completion and the document's symbols. Every answer comes from the last
// assembly of the document's program and from the assembler's own tables;
// the texts are only searched for the words the assembly knows.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "lsp/assembly.h"
#include "lsp/protocol.h"

namespace lsp {

// The text of a file of the program: the editor's buffer when it is open,
// else the file on disk; none when neither exists.
using TextSource = std::function<const std::string*(const std::string& path)>;

struct Position {
  std::string path;
  std::size_t line = 0;       // 0-based, as the protocol counts
  std::size_t character = 0;  // UTF-16 units
};

// What the features read. `result` may be null before the first assembly;
// the chip is then the default one.
struct Program {
  const AssemblyResult* result = nullptr;
  TextSource text;
};

Json hover(const Program& program, const Position& at);
// A list of locations (one for a definition); null when the word is no name
// the assembly knows.
Json definition(const Program& program, const Position& at);
Json references(const Program& program, const Position& at, bool include_declaration);
Json completion(const Program& program, const Position& at);
Json document_symbols(const Program& program, const std::string& path);

// A statement's word: letters, digits, "_" and "." (the label characters),
// with a "#" in front for a control. The half-open byte range of the word at
// byte `column` of `line`, or an empty range when there is none or the
// column is inside the comment.
struct WordRange {
  std::size_t start = 0;
  std::size_t end = 0;
};
WordRange word_at(std::string_view line, std::size_t column);

}  // namespace lsp
