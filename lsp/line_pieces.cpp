/*
 * Keeps one growing string of JSON fragments and a span into it for each line, so that an edit
 * rewrites only the fragments of the lines it touched. An update replays the document's recorded
 * changes on the spans, marks the touched lines unwritten, and appends their new text at the end
 * of the string, leaving the old bytes as waste until a compaction. Answering copies the fragments
 * in line order and fills their holes, which is why line numbers can shift without a rewrite. The
 * running byte and hole counts size that copy, so they must match the spans exactly.
 */
#include "lsp/line_pieces.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace lsp {

// Value holes are copied through unchanged; only number holes are filled, all with the same
// digits.
void fill_line_holes(std::string& out, std::string_view piece, std::size_t number) {
  char digits[24];
  auto digits_end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  for (char c : piece) {
    if (c == NUMBER_HOLE)
      out.append(digits, digits_end);
    else
      out += c;
  }
}

// Reads the piece's bytes in text_, so a piece must be counted out before its span is overwritten.
void LinePieces::count_holes(const Span& piece, int sign) {
  auto from = text_.begin() + piece.start;
  auto holes = static_cast<std::size_t>(std::count(from, from + piece.length, NUMBER_HOLE));
  auto values = static_cast<std::size_t>(std::count(from, from + piece.length, VALUE_HOLE));
  holes_ = sign > 0 ? holes_ + holes : holes_ - holes;
  value_holes_ = sign > 0 ? value_holes_ + values : value_holes_ - values;
}

void LinePieces::write_unwritten(const WritePiece& write) {
  for (std::size_t line = 0; line < pieces_.size(); ++line) {
    Span& piece = pieces_[line];
    // The start marks an unwritten line, not the length: a line that gave nothing has length 0 but
    // a real start, and is not asked for again.
    if (piece.start != UNWRITTEN.start) continue;
    std::size_t start = text_.size();
    write(line, text_);
    piece = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text_.size() - start)};
    live_ += piece.length;
    count_holes(piece, 1);
  }
  ++version_;
}

void LinePieces::fill(std::size_t line_count, const WritePiece& write) {
  text_.clear();
  live_ = 0;
  holes_ = 0;
  value_holes_ = 0;
  pieces_.assign(line_count, UNWRITTEN);
  write_unwritten(write);
  // Room for the pieces of some edits, not the doubling that writing left.
  if (text_.capacity() > live_ + live_ / 2 + (1 << 16)) {
    std::string text;
    text.reserve(live_ + live_ / 4);
    text = text_;
    text_ = std::move(text);
  }
  kept_ = false;
}

void LinePieces::update(const Document& document, std::uint64_t context, const WritePiece& write,
                        const std::vector<std::uint32_t>& also) {
  std::size_t count = document.lines.line_count();
  if (kept_ && context == context_ && revision_ == document.revision && pieces_.size() == count && also.empty())
    return;
  bool follow = kept_ && context == context_ && revision_ >= document.changes_from;
  if (follow) {
    for (const LineChange& change : document.changes) {
      // Changes are replayed in order, as each one's line numbers refer to the text that the
      // changes before it left.
      if (change.revision <= revision_) continue;
      if (change.first + std::size_t{change.removed} > pieces_.size()) {
        follow = false;
        break;
      }
      auto first = pieces_.begin() + change.first;
      for (auto it = first; it != first + change.removed; ++it) {
        live_ -= it->length;
        if (it->start != UNWRITTEN.start) count_holes(*it, -1);
      }
      // The lines in place keep their vector slots; only a difference moves the rest.
      std::size_t kept = std::min(change.removed, change.added);
      std::fill(first, first + static_cast<std::ptrdiff_t>(kept), UNWRITTEN);
      if (change.removed > change.added)
        pieces_.erase(first + kept, first + change.removed);
      else
        pieces_.insert(first + kept, change.added - kept, UNWRITTEN);
    }
    follow = follow && pieces_.size() == count;
  }
  revision_ = document.revision;
  context_ = context;
  if (!follow) {
    fill(count, write);
    kept_ = true;
    return;
  }
  for (std::uint32_t line : also) {
    // A line already unwritten has left the counts, so a line that was also edited, or is named
    // twice, is not subtracted again.
    if (line >= pieces_.size() || pieces_[line].start == UNWRITTEN.start) continue;
    live_ -= pieces_[line].length;
    count_holes(pieces_[line], -1);
    pieces_[line] = UNWRITTEN;
  }
  // The pieces of lines since changed are dropped once they weigh a quarter of the others.
  if (text_.size() > live_ + live_ / 4 + (1 << 16)) {
    std::string text;
    text.reserve(live_ + live_ / 4);
    // Unwritten spans are skipped because their start points at no text.
    for (Span& piece : pieces_) {
      if (piece.start == UNWRITTEN.start) continue;
      std::size_t start = text.size();
      text.append(text_, piece.start, piece.length);
      piece.start = static_cast<std::uint32_t>(start);
    }
    text_ = std::move(text);
  }
  write_unwritten(write);
}

std::shared_ptr<const std::string> LinePieces::answer(std::string_view open, std::string_view close,
                                                      const PieceValues& values, AnswerBuffer& buffer) const {
  // The buffer may hold another object's answer, so owner, version and value key must all match.
  // Pieces written by fill alone are never answered from it.
  if (buffer.text && kept_ && buffer.pieces == this && buffer.version == version_ && buffer.values == values.key)
    return buffer.text;
  // A text that a caller still holds must not change under it, so a new string is made then.
  if (!buffer.text || buffer.text.use_count() > 1) buffer.text = std::make_shared<std::string>();
  std::string& out = *buffer.text;
  // Written in place: at most a comma before each piece, for each number
  // hole the digits of a number below the count of lines, and for each value
  // hole the longest value.
  std::size_t max_digits = 1;
  // 1000 lines give 4 digits, enough for the highest number, 999; a delta is never larger than its
  // line number.
  for (std::size_t count = pieces_.size(); count >= 10; count /= 10) ++max_digits;
  std::size_t longest_value = value_holes_ > 0 && values.write && values.longest ? values.longest() : 0;
  std::string value_text;
  out.resize(open.size() + live_ + pieces_.size() + holes_ * max_digits + value_holes_ * longest_value + close.size());
  char* to = out.data();
  std::memcpy(to, open.data(), open.size());
  to += open.size();
  bool first = true;
  std::size_t last_line = 0;
  const char* pieces = text_.data();
  auto find = [](const char* from, const char* end, char hole) {
    const void* found = std::memchr(from, hole, static_cast<std::size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
  };
  for (std::size_t line = 0; line < pieces_.size(); ++line) {
    const Span& piece = pieces_[line];
    if (piece.length == 0) continue;
    if (!first) *to++ = ',';
    first = false;
    std::size_t number = hole_ == Hole::LINE ? line : line - last_line;
    const char* at = pieces + piece.start;
    const char* end = at + piece.length;
    const char* value = value_holes_ > 0 ? find(at, end, VALUE_HOLE) : end;
    for (;;) {
      // Takes whichever hole comes first; reaching the end of the piece with neither left copies
      // the tail and stops.
      const char* hole = std::min(find(at, value, NUMBER_HOLE), value);
      std::memcpy(to, at, static_cast<std::size_t>(hole - at));
      to += hole - at;
      if (hole == end) break;
      if (hole < value) {
        to = std::to_chars(to, to + max_digits, number).ptr;
        at = hole + 1;
        continue;
      }
      value_text.clear();
      if (values.write) values.write(line, value_text);
      // Cut to the length the buffer was sized for, so a longer value cannot write past its end.
      std::size_t length = std::min(value_text.size(), longest_value);
      std::memcpy(to, value_text.data(), length);
      to += length;
      at = hole + 1;
      value = find(at, end, VALUE_HOLE);
    }
    last_line = line;
  }
  std::memcpy(to, close.data(), close.size());
  to += close.size();
  out.resize(static_cast<std::size_t>(to - out.data()));
  buffer.pieces = this;
  buffer.version = version_;
  buffer.values = values.key;
  return buffer.text;
}

}  // namespace lsp
