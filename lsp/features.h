// The requests an editor makes of a document: hover, definition, references,
// document highlight, rename, completion, signature help, the document's and
// the workspace's symbols, folding ranges, formatting, inlay hints, code
// lenses, semantic tokens and code actions. Every answer comes from the last
// assembly of the document's program and from the assembler's own tables;
// the texts are only searched for the words the assembly knows.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/assembly.h"
#include "lsp/diagnostics.h"
#include "lsp/documents.h"
#include "lsp/line_pieces.h"
#include "lsp/protocol.h"
#include "lsp/statements.h"

namespace lsp {

// The text of a file of the program: the editor's buffer when it is open,
// else the file on disk; none when neither exists.
using TextSource = std::function<const std::string*(const std::string& path)>;

struct Position {
  std::string path;
  std::size_t line = 0;       // 0-based, as the protocol counts
  std::size_t character = 0;  // UTF-16 units
};

// The kind that each name of an assembly's symbols has for the look-ups
// (an EQU name before a label of the same name), to tell the names that a
// new assembly changed.
struct NameKinds {
  bool made = false;
  std::uint64_t fingerprint = 0;
  std::unordered_map<std::string, bool> equates;  // by name as looked up: an EQU name, else a label
};

// What the whole-file answers keep of a document's lines between requests,
// and the names their pieces were written with.
struct KeptAnswers {
  LinePieces document_symbols{LinePieces::Hole::LINE};
  NameKinds document_symbols_names;
  LinePieces semantic_tokens{LinePieces::Hole::LINE_DELTA};
  NameKinds semantic_tokens_names;
  LinePieces formatting{LinePieces::Hole::LINE};
  AnswerBuffer answer;
};

// What the features read. `result` may be null before the first assembly;
// the chip is then the default one.
struct Program {
  const AssemblyResult* result = nullptr;
  TextSource text;
  // The line index of a file's text as `text` gives it, when the caller
  // keeps one up to date (the open documents); none makes each request index
  // the text itself.
  std::function<const LineIndex*(const std::string& path)> lines;
  // The facts of the lines of a file's text as `text` gives it, when the
  // caller keeps them; none makes each request read the lines.
  std::function<const TextFacts*(const std::string& path)> facts;
  // The open document of a file, whose line changes the kept answers
  // follow, and what the answers keep of its lines; none makes an answer
  // write every line.
  std::function<const Document*(const std::string& path)> document;
  std::function<KeptAnswers*(const std::string& path)> kept;
  bool cycle_hints = false;  // inlay hints give each instruction's cycles too
};

// A request the server refuses, with the protocol's error code.
struct RequestError : std::runtime_error {
  RequestError(int error_code, const std::string& message) : std::runtime_error(message), code(error_code) {}
  int code;
};

Json hover(const Program& program, const Position& at);
// A list of locations (one for a definition); null when the word is no name
// the assembly knows.
Json definition(const Program& program, const Position& at);
Json references(const Program& program, const Position& at, bool include_declaration);
Json document_highlight(const Program& program, const Position& at);
// The name's range, or null when no label or EQU name is there.
Json prepare_rename(const Program& program, const Position& at);
// A WorkspaceEdit over every file of the program; throws RequestError for a
// new name that is no label, a keyword, or a name already defined.
Json rename(const Program& program, const Position& at, const std::string& new_name);
Json completion(const Program& program, const Position& at);
Json signature_help(const Program& program, const Position& at);
Json document_symbols(const Program& program, const std::string& path);
// The answers that grow with the document as JSON text, written without
// building Json values (the Json forms above and below parse these); a
// kept answer is shared as it stands.
using AnswerText = std::shared_ptr<const std::string>;
AnswerText document_symbols_text(const Program& program, const std::string& path);
AnswerText folding_ranges_text(const Program& program, const std::string& path);
AnswerText formatting_text(const Program& program, const std::string& path, std::size_t first, std::size_t last);
AnswerText code_lenses_text(const Program& program, const std::string& path);
AnswerText semantic_tokens_text(const Program& program, const std::string& path);
// The definitions in the program's files whose names contain `query` (in any
// case), appended to `symbols` as JSON text, each after a comma when
// `symbols` holds some already.
void workspace_symbols(const Program& program, const std::string& query, std::string& symbols);
Json folding_ranges(const Program& program, const std::string& path);
// Edits that put each statement's label, mnemonic, operands and comment in
// columns; lines from `first` to `last` (0-based, inclusive).
Json formatting(const Program& program, const std::string& path, std::size_t first, std::size_t last);
Json inlay_hints(const Program& program, const std::string& path, std::size_t first, std::size_t last);
Json code_lenses(const Program& program, const std::string& path);
// The token types and modifiers of semantic_tokens, by index.
Json semantic_token_legend();
Json semantic_tokens(const Program& program, const std::string& path);
// Quick fixes for the diagnostics of `context`.
Json code_actions(const Program& program, const std::string& path, const Json& context);

// The word at byte `column` of `line`: letters, digits, "_" and "." (the
// label characters), with a "#" in front for a control or an immediate
// value; an empty range when there is none or the column is inside the
// comment.
WordRange word_at(std::string_view line, std::size_t column);

}  // namespace lsp
