// The documents the editor has open: their texts as the editor holds them,
// kept up to date by full and incremental changes, and the conversions between
// the protocol's positions (UTF-16 code units) and byte offsets, and between
// file URIs and paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol.h"

namespace lsp {

// Lines end at LF, as the assembler reads them; a CR before the LF belongs to
// the line end and is never counted as a column.
class LineIndex {
 public:
  explicit LineIndex(const std::string& text);
  // Follows a replacement of `removed` bytes at `start` by `inserted`
  // without reading the rest of the text again.
  void replace(std::size_t start, std::size_t removed, std::string_view inserted);
  [[nodiscard]] std::size_t line_count() const { return starts_.size(); }
  // The line that holds byte `offset` (the last line for the text's end).
  [[nodiscard]] std::size_t line_of(std::size_t offset) const;
  // Byte offset of the line's first character; the text's end past the last.
  [[nodiscard]] std::size_t line_start(std::size_t line) const;
  // The line's characters without its line end.
  [[nodiscard]] std::string_view line_text(const std::string& text, std::size_t line) const;

 private:
  std::vector<std::uint32_t> starts_;  // a document's size stays far below 4 GiB (the reader takes 64 MiB)
};

// Byte offset of a protocol position (line, UTF-16 character) in `text`; a
// character past the line's end means its end, a line past the last the end
// of the text. Bytes that are not UTF-8 count as one unit each.
std::size_t offset_of(const std::string& text, const LineIndex& index, std::size_t line, std::size_t character);
// The UTF-16 column of byte `column` in a line's text.
std::size_t utf16_column(std::string_view line, std::size_t column);

// "file:///a%20b/c.asm" to "/a b/c.asm"; none for any other scheme.
std::optional<std::string> uri_to_path(const std::string& uri);
std::string path_to_uri(const std::string& path);
// `path` made absolute against `base` (a folder) and cleaned of "." and ".."
// steps and doubled slashes, without looking at the file system.
std::string normalize_path(const std::string& path, const std::string& base);
std::string folder_of(const std::string& path);

// The lines a change replaced: `removed` lines from `first` on gave way to
// `added` lines, and the lines after them moved along unchanged.
struct LineChange {
  std::uint64_t revision = 0;  // the document's revision that the change made
  std::uint32_t first = 0;
  std::uint32_t removed = 0;
  std::uint32_t added = 0;
};

struct Document {
  std::string uri;
  std::string path;  // normalized; empty for a URI that is no file
  std::string text;
  long long version = 0;
  std::uint64_t revision = 0;  // the store's count of texts, new at every open and change
  LineIndex lines{std::string()};
  // The latest line changes, oldest first: every change made after revision
  // `changes_from` is there, so that what was made of the lines of an
  // earlier text can be brought up to date line by line.
  std::vector<LineChange> changes;
  std::uint64_t changes_from = 0;
};

class DocumentStore {
 public:
  Document& open(const std::string& uri, std::string text, long long version);
  // Applies the contentChanges of a didChange in order. False, changing
  // nothing, when the document is not open or a change is malformed or has
  // a range outside the document (a line past the last, other than the
  // document's end at the start of the line after it); `error` then says
  // which.
  bool change(const std::string& uri, const Json& changes, long long version, std::string* error = nullptr);
  void close(const std::string& uri);

  [[nodiscard]] const Document* find(const std::string& uri) const;
  [[nodiscard]] const Document* find_path(const std::string& path) const;
  [[nodiscard]] const std::map<std::string, Document>& all() const { return documents_; }

 private:
  std::map<std::string, Document> documents_;  // by URI
  std::uint64_t revisions_ = 0;
};

}  // namespace lsp
