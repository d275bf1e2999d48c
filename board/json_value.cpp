#include "board/json_value.h"

#include <cstdlib>

namespace board {

namespace {

constexpr int MAX_DEPTH = 64;  // nesting a wiring or an event never needs

constexpr const char* KIND_NAMES[] = {"null", "a boolean", "a number", "a string", "an array", "an object"};

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Recursive descent over the text; the first fault ends the reading.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  bool document(JsonValue& value, std::string& error) {
    skip_space();
    bool ok = read_value(value, 0);
    skip_space();
    if (ok && at_ < text_.size()) ok = fail("text after the value");
    if (!ok) error = error_ + " at offset " + std::to_string(error_at_);
    return ok;
  }

 private:
  bool fail(const char* what) {
    error_ = what;
    error_at_ = at_;
    return false;
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool word(const char* literal) {
    std::size_t start = at_;
    for (const char* c = literal; *c; ++c, ++at_)
      if (at_ >= text_.size() || text_[at_] != *c) {
        at_ = start;
        return fail("not a JSON value");
      }
    return true;
  }

  bool read_value(JsonValue& value, int depth) {
    if (depth > MAX_DEPTH) return fail("nested too deeply");
    if (at_ >= text_.size()) return fail("the text ends where a value should be");
    switch (text_[at_]) {
      case '{': return read_object(value, depth);
      case '[': return read_array(value, depth);
      case '"': value.kind_ = JsonValue::Kind::STRING; return read_string(value.string_);
      case 't': value.kind_ = JsonValue::Kind::BOOLEAN; value.boolean_ = true; return word("true");
      case 'f': value.kind_ = JsonValue::Kind::BOOLEAN; value.boolean_ = false; return word("false");
      case 'n': value.kind_ = JsonValue::Kind::NUL; return word("null");
      default: return read_number(value);
    }
  }

  bool read_object(JsonValue& value, int depth) {
    value.kind_ = JsonValue::Kind::OBJECT;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      skip_space();
      std::string name;
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member name (a string) expected");
      if (!read_string(name)) return false;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("':' expected");
      ++at_;
      skip_space();
      JsonValue member;
      if (!read_value(member, depth + 1)) return false;
      bool replaced = false;
      for (auto& [existing, old] : value.members_)
        if (existing == name) old = std::move(member), replaced = true;
      if (!replaced) value.members_.emplace_back(std::move(name), std::move(member));
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
      return fail("',' or '}' expected");
    }
  }

  bool read_array(JsonValue& value, int depth) {
    value.kind_ = JsonValue::Kind::ARRAY;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      skip_space();
      value.items_.emplace_back();
      if (!read_value(value.items_.back(), depth + 1)) return false;
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
      return fail("',' or ']' expected");
    }
  }

  bool hex4(std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (at_ >= text_.size()) return fail("a \\u escape needs four hex digits");
      char c = text_[at_];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return fail("a \\u escape needs four hex digits");
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool read_string(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return fail("the string is not closed");
      auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      if (++at_ >= text_.size()) return fail("the string is not closed");
      char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          // A surrogate pair makes one code point; a lone half stays as it is.
          if (code >= 0xD800 && code < 0xDC00 && at_ + 1 < text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
            std::size_t back = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000)
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
              at_ = back;
          }
          append_utf8(out, code);
          break;
        }
        default: --at_; return fail("an unknown escape in a string");
      }
    }
  }

  bool read_number(JsonValue& value) {
    std::size_t start = at_;
    auto digits = [&] {
      std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0')
      ++at_;
    else if (!digits())
      return at_ = start, fail("not a JSON value");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("digits expected after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("digits expected in the exponent");
    }
    value.kind_ = JsonValue::Kind::NUMBER;
    value.number_ = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string error_;
  std::size_t error_at_ = 0;
};

const JsonValue* JsonValue::find(const std::string& name) const {
  for (const auto& [member, value] : members_)
    if (member == name) return &value;
  return nullptr;
}

bool JsonValue::parse(const std::string& text, JsonValue& value, std::string& error) {
  value = JsonValue{};
  return JsonReader(text).document(value, error);
}

const char* kind_name(JsonValue::Kind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

void append_json_string(std::string& out, const std::string& text, bool bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F || (bytes && byte >= 0x80)) {
      out += "\\u00";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace board
