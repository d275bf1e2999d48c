#include "board/wiring.h"

#include <iterator>

#include "board/json_value.h"

namespace board {

namespace {

constexpr int MAX_FIELDS = 4;
constexpr int MAX_CHOICES = 7;
constexpr int BITS_PER_PORT = 8;

// How many pins a field takes: bit n set when n pins are allowed (bit 0:
// the field may be left out).
constexpr std::uint16_t counts(int low, int high) {
  std::uint16_t mask = 0;
  for (int n = low; n <= high; ++n) mask = static_cast<std::uint16_t>(mask | 1u << n);
  return mask;
}
constexpr std::uint16_t ONE = counts(1, 1), OPTIONAL_ONE = counts(0, 1), UP_TO_8 = counts(1, 8);

struct PinField {
  const char* name;
  std::uint16_t counts;
  const char* meaning;  // for the message when the count is wrong
};
struct OptionField {
  const char* name;
  const char* choices[MAX_CHOICES];  // the first is the default
};
struct PartKind {
  const char* type;
  PinField pins[MAX_FIELDS];
  OptionField options[2];
};

// The part types: their pin fields and options, in the order of the enums
// in wiring.h.
constexpr PartKind PART_KINDS[] = {
    {"leds", {{"pins", UP_TO_8, "1 to 8 pins"}}, {{"active", {"high", "low"}}}},
    {"switches", {{"pins", UP_TO_8, "1 to 8 pins"}}, {}},
    {"buttons", {{"pins", UP_TO_8, "1 to 8 pins"}}, {}},
    {"seven_segment",
     {{"segments", counts(7, 8), "7 or 8 pins (a-g and the point)"}, {"digits", counts(1, 4), "1 to 4 pins"}},
     {{"segmentActive", {"high", "low"}}, {"digitActive", {"low", "high"}}}},
    {"keypad",
     {{"rows", counts(4, 4), "4 pins"}, {"columns", counts(4, 4), "4 pins"}, {"any", OPTIONAL_ONE, "one pin"}},
     {}},
    {"lcd",
     {{"rs", ONE, "one pin"},
      {"rw", OPTIONAL_ONE, "one pin"},
      {"e", ONE, "one pin"},
      {"data", static_cast<std::uint16_t>(1u << 4 | 1u << 8), "4 pins (D4-D7) or 8 (D0-D7)"}},
     {{"size", {"16x2", "8x2", "16x1", "16x4", "20x2", "20x4", "40x2"}}}},
    {"terminal", {}, {}},
};
static_assert(std::size(PART_KINDS) == static_cast<std::size_t>(PartType::TERMINAL) + 1);

int field_count(const PartKind& kind) {
  int n = 0;
  while (n < MAX_FIELDS && kind.pins[n].name) ++n;
  return n;
}
int option_count(const PartKind& kind) {
  int n = 0;
  while (n < 2 && kind.options[n].name) ++n;
  return n;
}

// "P1.3", or "P1" for the whole port when `whole` is allowed.
bool parse_pins(const std::string& text, std::vector<Pin>& pins, bool whole) {
  bool named = text.size() >= 2 && (text[0] == 'P' || text[0] == 'p') && text[1] >= '0' && text[1] <= '3';
  if (!named) return false;
  auto port = static_cast<std::uint8_t>(text[1] - '0');
  if (text.size() == 2 && whole) {
    for (int bit = 0; bit < BITS_PER_PORT; ++bit) pins.push_back({port, static_cast<std::uint8_t>(bit)});
    return true;
  }
  if (text.size() != 4 || text[2] != '.' || text[3] < '0' || text[3] > '7') return false;
  pins.push_back({port, static_cast<std::uint8_t>(text[3] - '0')});
  return true;
}

class Reader {
 public:
  explicit Reader(std::string& error) : error_(error) {}

  bool part(const JsonValue& value, std::size_t index, PartWiring& part) {
    where_ = "part " + std::to_string(index + 1);
    if (!value.is(JsonValue::Kind::OBJECT)) return fail("is " + std::string(kind_name(value.kind())) + ", not an object");
    const JsonValue* id = value.find("id");
    if (!id || !id->is(JsonValue::Kind::STRING) || id->string().empty()) return fail("needs an \"id\" (a string)");
    part.id = id->string();
    where_ = "part '" + part.id + "'";
    const JsonValue* type = value.find("type");
    if (!type || !type->is(JsonValue::Kind::STRING)) return fail("needs a \"type\" (a string)");
    const PartKind* kind = nullptr;
    for (const PartKind& candidate : PART_KINDS)
      if (type->string() == candidate.type) kind = &candidate;
    if (!kind) return fail("has an unknown type '" + type->string() + "' (" + type_list() + ")");
    part.type = static_cast<PartType>(kind - PART_KINDS);
    for (const auto& [name, member] : value.members())
      if (name != "id" && name != "type" && !known(*kind, name)) return fail("has an unknown field \"" + name + "\"");
    for (int f = 0; f < field_count(*kind); ++f) {
      part.pins.emplace_back();
      if (!pin_field(kind->pins[f], value.find(kind->pins[f].name), part.pins.back())) return false;
    }
    for (int o = 0; o < option_count(*kind); ++o) {
      part.options.emplace_back();
      if (!option(kind->options[o], value.find(kind->options[o].name), part.options.back())) return false;
    }
    return distinct(part);
  }

 private:
  bool fail(const std::string& what) {
    error_ = where_ + " " + what;
    return false;
  }
  static std::string type_list() {
    std::string list;
    for (const PartKind& kind : PART_KINDS) list += (list.empty() ? "" : ", ") + std::string(kind.type);
    return list;
  }
  static bool known(const PartKind& kind, const std::string& name) {
    for (int f = 0; f < field_count(kind); ++f)
      if (name == kind.pins[f].name) return true;
    for (int o = 0; o < option_count(kind); ++o)
      if (name == kind.options[o].name) return true;
    return false;
  }

  bool pin_field(const PinField& field, const JsonValue* value, std::vector<Pin>& pins) {
    std::string name = std::string("\"") + field.name + "\"";
    if (value && value->is(JsonValue::Kind::STRING)) {
      if (!parse_pins(value->string(), pins, field.counts & 1u << BITS_PER_PORT))
        return fail(name + ": '" + value->string() + "' is not a pin (P0.0 to P3.7)" +
                    (field.counts & 1u << BITS_PER_PORT ? " or a port (P0 to P3)" : ""));
    } else if (value && value->is(JsonValue::Kind::ARRAY)) {
      for (const JsonValue& item : value->items())
        if (!item.is(JsonValue::Kind::STRING) || !parse_pins(item.string(), pins, false))
          return fail(name + ": every entry is a pin, P0.0 to P3.7");
    } else if (value) {
      return fail(name + " is " + kind_name(value->kind()) + ", not a pin, a port or a list of pins");
    }
    if (pins.size() > 16 || !(field.counts & 1u << pins.size())) return fail(name + " takes " + field.meaning);
    return true;
  }

  bool option(const OptionField& field, const JsonValue* value, std::string& chosen) {
    chosen = field.choices[0];
    if (!value) return true;
    std::string choices;
    for (const char* choice : field.choices) {
      if (!choice) break;
      if (value->is(JsonValue::Kind::STRING) && value->string() == choice) {
        chosen = choice;
        return true;
      }
      choices += (choices.empty() ? "" : ", ") + std::string(choice);
    }
    return fail(std::string("\"") + field.name + "\" is one of " + choices);
  }

  // A part uses each of its pins once.
  bool distinct(const PartWiring& part) {
    std::vector<Pin> seen;
    for (const std::vector<Pin>& field : part.pins)
      for (Pin pin : field) {
        for (Pin other : seen)
          if (other == pin) return fail("uses " + pin_name(pin) + " twice");
        seen.push_back(pin);
      }
    return true;
  }

  std::string& error_;
  std::string where_;
};

}  // namespace

std::string pin_name(Pin pin) { return "P" + std::to_string(pin.port) + "." + std::to_string(pin.bit); }

const char* part_type_name(PartType type) { return PART_KINDS[static_cast<int>(type)].type; }

bool read_wiring(const std::string& json, Wiring& wiring, std::string& error) {
  wiring = Wiring{};
  JsonValue root;
  if (!JsonValue::parse(json, root, error)) {
    error = "the wiring is not JSON: " + error;
    return false;
  }
  const JsonValue* parts = root.is(JsonValue::Kind::OBJECT) ? root.find("parts") : nullptr;
  if (!parts || !parts->is(JsonValue::Kind::ARRAY)) {
    error = "the wiring is an object with a \"parts\" list";
    return false;
  }
  Reader reader(error);
  bool terminal = false;
  for (std::size_t i = 0; i < parts->items().size(); ++i) {
    PartWiring part;
    if (!reader.part(parts->items()[i], i, part)) return false;
    for (const PartWiring& other : wiring.parts)
      if (other.id == part.id) {
        error = "two parts have the id '" + part.id + "'";
        return false;
      }
    if (part.type == PartType::TERMINAL && terminal) {
      error = "part '" + part.id + "': the chip has one serial port, and a terminal is on it already";
      return false;
    }
    terminal = terminal || part.type == PartType::TERMINAL;
    wiring.parts.push_back(std::move(part));
  }
  return true;
}

}  // namespace board
