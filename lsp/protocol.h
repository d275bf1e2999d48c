// JSON-RPC 2.0 over a byte stream with Content-Length framing: the reader
// that cuts whole messages out of whatever pieces arrive, and the writer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lsp {

using Json = nlohmann::json;

// The error codes of JSON-RPC and of the Language Server Protocol.
enum ErrorCode : int {
  PARSE_ERROR = -32700,
  INVALID_REQUEST = -32600,
  METHOD_NOT_FOUND = -32601,
  INVALID_PARAMS = -32602,
  INTERNAL_ERROR = -32603,
  SERVER_NOT_INITIALIZED = -32002,
};

enum class FrameKind {
  NONE,        // no whole message buffered yet
  MESSAGE,     // `body` holds one message body
  BAD_HEADER,  // a header block without a usable Content-Length, dropped
  TOO_LARGE,   // a body longer than the reader takes; its bytes are skipped up to
               // the next Content-Length header
};

struct Frame {
  FrameKind kind = FrameKind::NONE;
  std::string body;
};

// Buffers the bytes of the stream and hands out one frame at a time. Header
// lines may end in CR LF or LF alone; Content-Length is matched without regard
// to case and every other header is ignored. A header block without a usable
// length is dropped, from a "Content-Length" inside it on when garbage ran
// into a header, so one bad frame costs only itself.
class MessageReader {
 public:
  static constexpr std::size_t DEFAULT_MAX_BODY = 64u << 20;
  explicit MessageReader(std::size_t max_body = DEFAULT_MAX_BODY) : max_body_(max_body) {}

  void feed(const char* data, std::size_t size);
  Frame next();
  // Bytes held that do not yet make a frame.
  [[nodiscard]] std::size_t pending() const { return buffer_.size() - start_; }

 private:
  void compact();
  // Drops body bytes of a TOO_LARGE frame; true when none are left to drop.
  bool skip();

  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t skipping_ = 0;  // body bytes of a TOO_LARGE frame still to drop
  std::size_t max_body_;
};

// A string and a number appended to `out` as JSON text, as Json::dump
// writes them (text that is not UTF-8 with replacement characters).
void append_json_string(std::string& out, std::string_view text);
// Text that a JSON string holds as it stands: printable ASCII without '"' and '\\'.
bool is_plain_json_text(std::string_view text);
void append_json_number(std::string& out, long long number);

// Writes compact JSON text straight into one buffer, for answers too large
// to build as Json values first. The text is what Json::dump gives for the
// same value, provided the keys of each object are written in their sorted
// order, as Json keeps them.
class JsonWriter {
 public:
  JsonWriter() { out_.reserve(1 << 12); }
  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(long long number);
  JsonWriter& value(std::size_t number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(unsigned number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(bool flag);
  JsonWriter& value(const Json& json);
  // A key and its value.
  template <typename T>
  JsonWriter& field(std::string_view name, const T& content) {
    return key(name).value(content);
  }
  [[nodiscard]] const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  void separate();

  std::string out_;
  std::vector<bool> has_element_;  // per open container
  bool after_key_ = false;
};

// The message as one frame: header and compact JSON. Text that is not UTF-8
// (a source of binary bytes) is sent with replacement characters.
std::string frame_message(const Json& message);
// The frame of a message already written as JSON text.
std::string frame_text(const std::string& body);

Json response(const Json& id, const Json& result);
Json error_response(const Json& id, int code, const std::string& message);
Json notification(const std::string& method, const Json& params);

// Writes the whole text to `fd`, retrying on interrupts and short writes.
// False when the stream is closed.
bool write_all(int fd, std::string_view text);
// Writes the frame of a response whose result is already JSON text, without
// copying that text.
bool write_response(int fd, const Json& id, std::string_view result_text);

}  // namespace lsp
