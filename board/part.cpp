#include "board/part.h"

#include <cmath>

namespace board {

Part::Part(PartWiring wiring, std::size_t slot) : wiring_(std::move(wiring)), slot_(slot) {
  for (const std::vector<Pin>& field : wiring_.pins)
    for (Pin pin : field) ports_ = static_cast<std::uint8_t>(ports_ | 1u << pin.port);
}

bool Part::input(Board& /*board*/, const JsonValue& /*event*/, std::string& error) {
  error = "part '" + id() + "' (" + part_type_name(type()) + ") takes no input";
  return false;
}

std::string Part::action_of(const JsonValue& event) {
  const JsonValue* action = event.find("action");
  return action && action->is(JsonValue::Kind::STRING) ? action->string() : std::string();
}

bool Part::event_index(const JsonValue& event, std::size_t count, std::size_t& index, std::string& error,
                       const char* const* keys) const {
  const JsonValue* key = keys ? event.find("key") : nullptr;
  if (key && key->is(JsonValue::Kind::STRING)) {
    for (std::size_t i = 0; i < count; ++i)
      if (key->string() == keys[i]) {
        index = i;
        return true;
      }
    error = "part '" + id() + "' has no key '" + key->string() + "'";
    return false;
  }
  const JsonValue* value = event.find("index");
  double number = value && value->is(JsonValue::Kind::NUMBER) ? value->number() : -1;
  if (number < 0 || number >= static_cast<double>(count) || std::floor(number) != number) {
    error = "part '" + id() + "' needs an \"index\" from 0 to " + std::to_string(count - 1);
    return false;
  }
  index = static_cast<std::size_t>(number);
  return true;
}

bool Presses::release(std::size_t index, std::uint64_t cycle) {
  waiting_[index] = cycle == pressed_at_[index];
  return !waiting_[index];
}

bool Presses::due(std::size_t index, std::uint64_t cycle) {
  if (!waiting_[index] || cycle == pressed_at_[index]) return false;
  waiting_[index] = false;
  return true;
}

void append_flags(std::string& out, const char* name, const std::vector<bool>& flags) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < flags.size(); ++i) out += i ? (flags[i] ? ",1" : ",0") : (flags[i] ? "1" : "0");
  out += ']';
}

void append_numbers(std::string& out, const char* name, const std::vector<std::uint32_t>& numbers) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(numbers[i]);
  }
  out += ']';
}

}  // namespace board
