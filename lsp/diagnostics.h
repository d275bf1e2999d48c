// What the server adds to an assembly's messages, from the texts the run
// read: the detail the error file leaves out (the unknown name, the value
// that does not fit, the distance of a branch out of reach, the other
// definition of a duplicate), each included file's messages repeated on the
// #include line that brought it in, and warnings that korvax does not count:
// a byte register used as a bit, code over code of an earlier org, code past
// FFFFh, a label never used, an EQU name whose value never fits its uses.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lsp/assembly.h"
#include "lsp/statements.h"

namespace lsp {

// The text a file had in the run; none when it is gone.
using RunText = std::function<const std::string*(const std::string& path)>;

// What the findings read of a line without the assembly: where it stands,
// the #include name, the name it defines, what its mnemonic takes, and the
// words that may be names. Read while the assembly runs, it leaves only
// the look-ups of the names for afterwards.
// A byte range of a line in 32 bits a side: the facts are kept for every line.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  static Span of(WordRange range) { return {static_cast<std::uint32_t>(range.start), static_cast<std::uint32_t>(range.end)}; }
  [[nodiscard]] WordRange range() const { return {start, end}; }
};
struct LineFacts {
  std::size_t hash = 0;      // of the line's text, to tell it unchanged
  std::uint32_t number = 0;  // 1-based
  std::uint32_t start = 0;   // the line's bytes in the text
  std::uint32_t length = 0;
  std::int32_t include = -1;  // the #include name's place in TextFacts::includes
  Span definition;
  std::uint32_t operands_from = 0;  // the end of the keyword
  std::uint32_t words_begin = 0;    // the line's name words in TextFacts::words
  std::uint32_t words_end = 0;
  std::int16_t keyword = -1;  // its place in mnemonic_table or directive_table, -1 for none
  bool mnemonic = false;      // the keyword is a mnemonic, else a directive
  bool defines = false;
  bool equate = false;
  bool takes_byte = false;     // a mnemonic whose operands are bytes (not dptr, not a jump target)
  std::uint8_t bit_words = 0;  // after words_end in TextFacts::words: the operands a bit form takes as a bit
};
// The facts of the lines of a text that hold a statement.
struct TextFacts {
  std::vector<LineFacts> lines;
  std::vector<Span> words;
  std::vector<std::string> includes;
  std::uint32_t longest_line = 0;  // in bytes, of every line, without its line end
};
// The facts of `text`; the lines that the facts `before` (of an earlier
// text of the same file) hold unchanged at its start and end are taken over,
// so that an edit reads only the lines between.
std::shared_ptr<const TextFacts> read_text_facts(const std::string& text, const TextFacts* before = nullptr);
// The facts of the text the run read for `path`, read beforehand; none
// makes the findings read them.
using FactsSource = std::function<const TextFacts*(const std::string& path)>;

// Message texts keep the error file's category as their first words; the
// detail follows after ": ". Lines are the editor's (1-based), as the
// messages and instructions of `result` already count them.
void add_findings(AssemblyResult& result, const std::string& main, const RunText& text,
                  const FactsSource& facts = nullptr);

// The same findings in two steps: the walk over the lines as soon as the
// run's symbols and files are known (the early part of its report, while
// the child still writes the rest), then the rest on the whole result. A
// whole result whose symbols or files are not the early ones gets all its
// findings afresh.
class Findings;
class FindingsInProgress {
 public:
  FindingsInProgress(AssemblyResult early, std::string main, RunText text, FactsSource facts);
  FindingsInProgress(const FindingsInProgress&) = delete;
  FindingsInProgress& operator=(const FindingsInProgress&) = delete;
  ~FindingsInProgress();
  void finish(AssemblyResult& result);

 private:
  AssemblyResult early_;
  std::string main_;
  RunText text_;
  FactsSource facts_;
  std::unique_ptr<Findings> findings_;
};

}  // namespace lsp
