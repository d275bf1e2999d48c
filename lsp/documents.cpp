#include "lsp/documents.h"

#include <algorithm>
#include <cstring>

namespace lsp {

namespace {

// Length of the UTF-8 sequence that starts with `lead` when `text` holds it
// whole and well formed, else 1 (a stray byte counts as one character).
std::size_t sequence_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
  return length;
}

// UTF-16 units of the character of `length` UTF-8 bytes.
std::size_t utf16_units(std::size_t length) { return length == 4 ? 2 : 1; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

namespace {

// The starts of the lines that begin after each LF of `text`, as offsets from `base`.
void add_line_starts(std::string_view text, std::size_t base, std::vector<std::uint32_t>& starts) {
  const char* from = text.data();
  const char* end = from + text.size();
  while (const void* found = from < end ? std::memchr(from, '\n', static_cast<std::size_t>(end - from)) : nullptr) {
    from = static_cast<const char*>(found) + 1;
    starts.push_back(static_cast<std::uint32_t>(base + static_cast<std::size_t>(from - text.data())));
  }
}

}  // namespace

LineIndex::LineIndex(const std::string& text) {
  starts_.reserve(text.size() / 32 + 1);
  starts_.push_back(0);
  add_line_starts(text, 0, starts_);
}

void LineIndex::replace(std::size_t start, std::size_t removed, std::string_view inserted) {
  // The lines that start inside the replaced bytes go, those of the new
  // text come in their place, and every later start moves by the difference.
  auto first = std::upper_bound(starts_.begin(), starts_.end(), start);
  auto last = std::upper_bound(first, starts_.end(), start + removed);
  std::vector<std::uint32_t> added;
  add_line_starts(inserted, start, added);
  std::ptrdiff_t after = last - starts_.begin();
  auto gone = last - first;
  std::ptrdiff_t at = first - starts_.begin();
  std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(added.size()) - gone;
  if (shift > 0) starts_.insert(last, static_cast<std::size_t>(shift), 0);
  if (shift < 0) starts_.erase(first, first + (-shift));
  std::copy(added.begin(), added.end(), starts_.begin() + at);
  auto delta = static_cast<std::uint32_t>(inserted.size() - removed);  // wraps for a shorter text, as meant
  for (auto it = starts_.begin() + after + shift; it != starts_.end(); ++it) *it += delta;
}

std::size_t LineIndex::line_of(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::size_t LineIndex::line_start(std::size_t line) const {
  return line < starts_.size() ? starts_[line] : std::string::npos;
}

std::string_view LineIndex::line_text(const std::string& text, std::size_t line) const {
  if (line >= starts_.size()) return {};
  std::size_t start = starts_[line];
  std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  if (end > start && text[end - 1] == '\r' && line + 1 < starts_.size()) --end;
  return std::string_view(text).substr(start, end - start);
}

std::size_t offset_of(const std::string& text, const LineIndex& index, std::size_t line, std::size_t character) {
  if (line >= index.line_count()) return text.size();
  std::string_view content = index.line_text(text, line);
  std::size_t start = index.line_start(line);
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < content.size() && units < character) {
    std::size_t length = sequence_length(content, at);
    units += utf16_units(length);
    at += length;
  }
  return start + at;
}

std::size_t utf16_column(std::string_view line, std::size_t column) {
  std::size_t units = 0;
  std::size_t at = 0;
  column = std::min(column, line.size());
  while (at < column) {
    std::size_t length = sequence_length(line, at);
    units += utf16_units(length);
    at += length;
  }
  return units;
}

std::optional<std::string> uri_to_path(const std::string& uri) {
  static const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string rest = uri.substr(scheme.size());
  // An authority (host) before the path is not a local file; "localhost" is.
  if (!rest.empty() && rest[0] != '/') {
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.compare(0, slash, "localhost") != 0) return std::nullopt;
    rest = rest.substr(slash);
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path += rest[i];
    }
  }
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return normalize_path(path, "/");
}

std::string path_to_uri(const std::string& path) {
  static constexpr const char* HEX = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      uri += c;
    } else {
      uri += '%';
      uri += HEX[byte >> 4];
      uri += HEX[byte & 0xF];
    }
  }
  return uri;
}

std::string normalize_path(const std::string& path, const std::string& base) {
  std::string whole = !path.empty() && path[0] == '/' ? path : base + "/" + path;
  std::vector<std::string> steps;
  std::size_t at = 0;
  while (at <= whole.size()) {
    std::size_t slash = whole.find('/', at);
    if (slash == std::string::npos) slash = whole.size();
    std::string step = whole.substr(at, slash - at);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    at = slash + 1;
  }
  std::string result;
  for (const std::string& step : steps) result += "/" + step;
  return result.empty() ? "/" : result;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Document& DocumentStore::open(const std::string& uri, std::string text, long long version) {
  Document& document = documents_[uri];
  document.uri = uri;
  document.path = uri_to_path(uri).value_or("");
  document.text = std::move(text);
  document.version = version;
  document.revision = ++revisions_;
  document.lines = LineIndex(document.text);
  document.changes.clear();
  document.changes_from = document.revision;
  return document;
}

bool DocumentStore::change(const std::string& uri, const Json& changes, long long version, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto found = documents_.find(uri);
  if (found == documents_.end()) return fail("the document is not open");
  if (!changes.is_array()) return fail("contentChanges is no array");
  Document& document = found->second;
  // One change (the usual didChange) is checked whole before it alters
  // anything, so it is made in the document itself; several are made on a
  // copy, which a later bad one leaves behind.
  bool in_place = changes.size() == 1;
  std::string copy = in_place ? std::string() : document.text;
  LineIndex copy_lines = in_place ? LineIndex(std::string()) : document.lines;
  std::string& text = in_place ? document.text : copy;
  LineIndex& lines = in_place ? document.lines : copy_lines;
  std::vector<LineChange> line_changes;
  // The lines that replacing `removed` bytes at `start` by `inserted` touches.
  auto note = [&](std::size_t start, std::size_t removed, std::string_view inserted) {
    std::size_t first = lines.line_of(start);
    std::size_t last = lines.line_of(start + removed);
    auto added = static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), '\n'));
    line_changes.push_back({0, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1),
                            static_cast<std::uint32_t>(added + 1)});
  };
  for (const Json& change : changes) {
    if (!change.is_object() || !change.contains("text") || !change["text"].is_string())
      return fail("a change without its text");
    const std::string& replacement = change["text"].get_ref<const std::string&>();
    if (!change.contains("range")) {
      // Noted as the replacement of the bytes between the parts the old and
      // new texts share at their start and end.
      std::size_t shorter = std::min(text.size(), replacement.size());
      auto prefix = static_cast<std::size_t>(
          std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter), replacement.begin()).first -
          text.begin());
      std::size_t suffix = 0;
      while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == replacement[replacement.size() - 1 - suffix])
        ++suffix;
      note(prefix, text.size() - prefix - suffix,
           std::string_view(replacement).substr(prefix, replacement.size() - prefix - suffix));
      text = replacement;
    } else {
      const Json& range = change["range"];
      std::string outside;
      auto position = [&](const char* end) -> std::optional<std::size_t> {
        if (!range.is_object() || !range.contains(end)) return std::nullopt;
        const Json& at = range[end];
        if (!at.is_object() || !at.contains("line") || !at.contains("character")) return std::nullopt;
        const Json& line = at["line"];
        const Json& character = at["character"];
        if (!line.is_number_integer() || !character.is_number_integer()) return std::nullopt;
        if (line.get<long long>() < 0 || character.get<long long>() < 0) return std::nullopt;
        std::size_t number = line.get<std::size_t>();
        if (number > lines.line_count() || (number == lines.line_count() && character.get<long long>() > 0)) {
          outside = "line " + std::to_string(number) + " is outside the document's " +
                    std::to_string(lines.line_count()) + " lines";
          return std::nullopt;
        }
        return offset_of(text, lines, number, character.get<std::size_t>());
      };
      std::optional<std::size_t> start = position("start");
      std::optional<std::size_t> end = position("end");
      if (!outside.empty()) return fail("a change's range: " + outside);
      if (!start || !end) return fail("a change's range is malformed");
      if (*end < *start) return fail("a change's range ends before it starts");
      note(*start, *end - *start, replacement);
      text.replace(*start, *end - *start, replacement);
      lines.replace(*start, *end - *start, replacement);
      continue;
    }
    lines = LineIndex(text);
  }
  if (!in_place) {
    document.text = std::move(copy);
    document.lines = std::move(copy_lines);
  }
  document.version = version;
  document.revision = ++revisions_;
  for (LineChange& line_change : line_changes) line_change.revision = document.revision;
  document.changes.insert(document.changes.end(), line_changes.begin(), line_changes.end());
  // A long log is cut by whole revisions: what is older is made again whole.
  constexpr std::size_t KEPT_CHANGES = 64;
  if (document.changes.size() > KEPT_CHANGES) {
    auto cut = document.changes.end() - static_cast<std::ptrdiff_t>(KEPT_CHANGES / 2);
    document.changes_from = (cut - 1)->revision;
    while (cut != document.changes.end() && cut->revision == document.changes_from) ++cut;
    document.changes.erase(document.changes.begin(), cut);
  }
  return true;
}

void DocumentStore::close(const std::string& uri) { documents_.erase(uri); }

const Document* DocumentStore::find(const std::string& uri) const {
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

const Document* DocumentStore::find_path(const std::string& path) const {
  for (const auto& [uri, document] : documents_)
    if (document.path == path) return &document;
  return nullptr;
}

}  // namespace lsp
