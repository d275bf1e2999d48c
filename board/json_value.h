// A small JSON reader and writer for the board's wiring, its input events and
// its state snapshots: the whole grammar of RFC 8259, numbers as doubles,
// strings as the bytes of their UTF-8 text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace board {

class JsonValue {
 public:
  enum class Kind : std::uint8_t { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is(Kind kind) const { return kind_ == kind; }
  [[nodiscard]] bool boolean() const { return boolean_; }
  [[nodiscard]] double number() const { return number_; }
  [[nodiscard]] const std::string& string() const { return string_; }
  [[nodiscard]] const std::vector<JsonValue>& items() const { return items_; }
  // An object's members in their order; a repeated name keeps its last value.
  [[nodiscard]] const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
  // The member `name` of an object, or null when there is none.
  [[nodiscard]] const JsonValue* find(const std::string& name) const;

  // Reads `text` whole; false with a message naming the offset on an error.
  [[nodiscard]] static bool parse(const std::string& text, JsonValue& value, std::string& error);

 private:
  friend class JsonReader;
  Kind kind_ = Kind::NUL;
  bool boolean_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> items_;
  std::vector<std::pair<std::string, JsonValue>> members_;
};

// The name of a kind, for messages ("a number").
[[nodiscard]] const char* kind_name(JsonValue::Kind kind);

// Appends `text` as a JSON string; bytes from 80h up stand for the code
// points U+0080-U+00FF (a byte each, as the terminal shows them) when
// `bytes` is set, else they pass as UTF-8.
void append_json_string(std::string& out, const std::string& text, bool bytes = false);

}  // namespace board
