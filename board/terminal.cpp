#include "board/terminal.h"

#include "board/board.h"

namespace board {

namespace {

// The bytes of a text whose characters are all below U+0100, read from its UTF-8.
bool latin1_bytes(const std::string& text, std::string& bytes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      bytes += static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void Terminal::uart_sent(std::uint8_t byte) {
  ++sent_;
  output_ += static_cast<char>(byte);
  if (output_.size() > 2 * KEPT) output_.erase(0, output_.size() - KEPT);
}

void Terminal::write_state(const Board& board, std::string& out) const {
  out += ",\"output\":";
  std::size_t from = output_.size() > KEPT ? output_.size() - KEPT : 0;
  append_json_string(out, output_.substr(from), true);
  out += ",\"sent\":" + std::to_string(sent_);
  std::size_t pending = 0;
  if (board.attached()) {
    const sim::Machine& machine = board.machine();
    pending = machine.uart_input().size() - machine.s.uart.input_position;
  }
  out += ",\"pending\":" + std::to_string(pending);
}

bool Terminal::input(Board& board, const JsonValue& event, std::string& error) {
  std::string action = action_of(event);
  if (action == "clear") {
    output_.clear();
    return true;
  }
  if (action != "type") {
    error = "part '" + id() + "' takes \"type\" and \"clear\"";
    return false;
  }
  std::string bytes;
  const JsonValue* text = event.find("text");
  const JsonValue* list = event.find("bytes");
  if (text && text->is(JsonValue::Kind::STRING)) {
    if (!latin1_bytes(text->string(), bytes)) {
      error = "part '" + id() + "': the terminal sends characters U+0000 to U+00FF, one byte each";
      return false;
    }
  } else if (list && list->is(JsonValue::Kind::ARRAY)) {
    for (const JsonValue& item : list->items()) {
      double value = item.is(JsonValue::Kind::NUMBER) ? item.number() : -1;
      if (value < 0 || value > 255 || static_cast<double>(static_cast<int>(value)) != value) {
        error = "part '" + id() + "': \"bytes\" are numbers from 0 to 255";
        return false;
      }
      bytes += static_cast<char>(static_cast<int>(value));
    }
  } else {
    error = "part '" + id() + "': \"type\" needs \"text\" or \"bytes\"";
    return false;
  }
  board.machine().add_uart_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace board
