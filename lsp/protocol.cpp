#include "lsp/protocol.h"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace lsp {

namespace {

constexpr const char* LENGTH_HEADER = "content-length";
constexpr std::size_t LENGTH_HEADER_SIZE = 14;
// A header block longer than this is garbage, not a header still arriving.
constexpr std::size_t MAX_HEADER_BLOCK = 64 * 1024;

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The value of a Content-Length line (the text after its colon), or -1.
long long parse_length(const std::string& value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  if (i == value.size()) return -1;
  long long length = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    length = length * 10 + (value[i] - '0');
    if (length > (1LL << 40)) return -1;
  }
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  return i == value.size() ? length : -1;
}

}  // namespace

void MessageReader::feed(const char* data, std::size_t size) { buffer_.append(data, size); }

bool MessageReader::skip() {
  // A length that no body follows (a huge number, or a client that gave up
  // on the message) would leave the reader deaf: a header met on the way
  // ends the skipping. Its name may still be arriving in pieces, so the
  // last bytes are kept until more come.
  std::size_t end = start_ + std::min(skipping_, pending());
  auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
  auto to = buffer_.begin() + static_cast<std::ptrdiff_t>(end);
  auto found = std::search(from, to, LENGTH_HEADER, LENGTH_HEADER + LENGTH_HEADER_SIZE, same_letter);
  if (found != to) {
    start_ = static_cast<std::size_t>(found - buffer_.begin());
    skipping_ = 0;
    compact();
    return true;
  }
  std::size_t keep = end == buffer_.size() ? std::min(LENGTH_HEADER_SIZE - 1, end - start_) : 0;
  skipping_ -= end - keep - start_;
  start_ = end - keep;
  if (skipping_ == keep) {
    // The body is all there: the kept bytes belong to it.
    start_ += keep;
    skipping_ = 0;
  }
  compact();
  return skipping_ == 0;
}

void MessageReader::compact() {
  if (start_ > 0 && (start_ == buffer_.size() || start_ > (1u << 16))) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

Frame MessageReader::next() {
  Frame frame;
  if (skipping_ > 0 && !skip()) return frame;

  // The header block: lines up to the first empty one. Nothing is decided
  // before the whole block is there, so the pieces the stream comes in never
  // change the outcome.
  long long length = -1;
  bool valid = true;
  std::size_t line = start_;
  for (;;) {
    std::size_t newline = buffer_.find('\n', line);
    if (newline == std::string::npos) {
      if (pending() > MAX_HEADER_BLOCK) {
        start_ = buffer_.size();
        compact();
        frame.kind = FrameKind::BAD_HEADER;
      }
      return frame;
    }
    std::size_t end = newline;
    if (end > line && buffer_[end - 1] == '\r') --end;
    if (end == line) {
      line = newline + 1;
      break;
    }
    std::string text = buffer_.substr(line, end - line);
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) valid = false;
    if (colon == LENGTH_HEADER_SIZE &&
        std::equal(text.begin(), text.begin() + LENGTH_HEADER_SIZE, LENGTH_HEADER, same_letter)) {
      length = parse_length(text.substr(colon + 1));
      if (length < 0) valid = false;
    }
    line = newline + 1;
  }

  if (!valid || length < 0) {
    // Resynchronise on a Content-Length inside the block (garbage ran into a
    // header), else drop the block.
    auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 1);
    auto to = buffer_.begin() + static_cast<std::ptrdiff_t>(line);
    auto found = std::search(from, to, LENGTH_HEADER, LENGTH_HEADER + LENGTH_HEADER_SIZE, same_letter);
    start_ = found != to ? static_cast<std::size_t>(found - buffer_.begin()) : line;
    compact();
    frame.kind = FrameKind::BAD_HEADER;
    return frame;
  }
  if (static_cast<unsigned long long>(length) > max_body_) {
    start_ = line;
    skipping_ = static_cast<std::size_t>(length);
    frame.kind = FrameKind::TOO_LARGE;
    (void)skip();
    return frame;
  }
  std::size_t body_size = static_cast<std::size_t>(length);
  if (buffer_.size() - line < body_size) return frame;
  frame.kind = FrameKind::MESSAGE;
  frame.body = buffer_.substr(line, body_size);
  start_ = line + body_size;
  compact();
  return frame;
}

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_ += ',';
    has_element_.back() = true;
  }
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  out_ += bracket;
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  value(name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

bool is_plain_json_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

void append_json_string(std::string& out, std::string_view text) {
  // Plain printable ASCII stands as it is; anything else is escaped as Json escapes it.
  if (is_plain_json_text(text)) {
    out += '"';
    out.append(text);
    out += '"';
  } else {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void append_json_number(std::string& out, long long number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  separate();
  append_json_number(out_, number);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(const Json& json) {
  separate();
  out_ += json.dump(-1, ' ', false, Json::error_handler_t::replace);
  return *this;
}

bool write_response(int fd, const Json& id, std::string_view result_text) {
  std::string start = "{\"id\":" + id.dump(-1, ' ', false, Json::error_handler_t::replace) + ",\"jsonrpc\":\"2.0\",\"result\":";
  std::string header = "Content-Length: " + std::to_string(start.size() + result_text.size() + 1) + "\r\n\r\n";
  return write_all(fd, header + start) && write_all(fd, result_text) && write_all(fd, "}");
}

std::string frame_text(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string frame_message(const Json& message) {
  return frame_text(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json response(const Json& id, const Json& result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}; }

Json error_response(const Json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json notification(const std::string& method, const Json& params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace lsp
