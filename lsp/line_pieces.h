// The pieces of an answer's JSON text that each line of a document gives,
// kept across its edits: an edit has the pieces of the lines it changed
// written again, and the answer is the pieces one after another, kept in
// turn until the text or what else it depends on changes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/documents.h"

namespace lsp {

// The holes in a piece that the answer fills, as no JSON text holds these
// bytes unescaped: a number (see LinePieces::Hole), and a value that the
// answer asks for by the piece's line.
constexpr char NUMBER_HOLE = '\x01';
constexpr char VALUE_HOLE = '\x02';

// The texts of an answer's value holes, and a key that tells them apart
// from others.
struct PieceValues {
  std::uint64_t key = 0;
  std::function<std::size_t()> longest;  // no text is longer
  std::function<void(std::size_t line, std::string& text)> write;
};

// The text of the last answer that pieces gave, which the pieces of
// several answers share: asked again before the pieces change, an answer is
// this text as it stands, and a text no request holds any longer is written
// over in place.
struct AnswerBuffer {
  std::shared_ptr<std::string> text;
  const void* pieces = nullptr;  // whose answer it is
  std::uint64_t version = 0;     // of those pieces
  std::uint64_t values = 0;      // the key of its values
};

// `piece` appended to `out` with `number` in its number holes.
void fill_line_holes(std::string& out, std::string_view piece, std::size_t number);

class LinePieces {
 public:
  // What the holes of the pieces stand for: the line's number, or its
  // distance from the line of the piece before (the delta line of semantic
  // tokens).
  enum class Hole { LINE, LINE_DELTA };
  explicit LinePieces(Hole hole = Hole::LINE) : hole_(hole) {}

  // Appends the piece of line `line` (0-based) to `out`: JSON text with
  // holes, nothing for a line that gives nothing.
  using WritePiece = std::function<void(std::size_t line, std::string& out)>;

  // Brings the pieces up to the document's text: the lines changed since the
  // last update are written again, then the lines `also` names (of the new
  // text), and every line when `context` (what else the pieces depend on)
  // differs or the document no longer knows the changes since.
  void update(const Document& document, std::uint64_t context, const WritePiece& write,
              const std::vector<std::uint32_t>& also = {});
  // Has the next update write every line.
  void forget() { kept_ = false; }
  // Every line of a text of `line_count` lines written, for a text no
  // document keeps.
  void fill(std::size_t line_count, const WritePiece& write);
  // `open`, the pieces with their holes filled, separated by commas, then
  // `close`, in `buffer`.
  std::shared_ptr<const std::string> answer(std::string_view open, std::string_view close, const PieceValues& values,
                                            AnswerBuffer& buffer) const;

 private:
  struct Span {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
  };
  static constexpr Span UNWRITTEN{UINT32_MAX, 0};
  void write_unwritten(const WritePiece& write);
  // Adds the holes of a piece to the counts, or takes them away (`sign` -1).
  void count_holes(const Span& piece, int sign);

  Hole hole_;
  std::string text_;           // the pieces, and those of lines since changed
  std::vector<Span> pieces_;   // each line's piece in text_
  std::size_t live_ = 0;       // bytes of text_ that pieces_ holds
  std::size_t holes_ = 0;      // number holes in those bytes
  std::size_t value_holes_ = 0;
  std::uint64_t revision_ = 0;  // of the text the pieces were written for
  std::uint64_t context_ = 0;
  bool kept_ = false;  // the pieces follow a document
  std::uint64_t version_ = 0;  // counts the changes of the pieces
};

}  // namespace lsp
