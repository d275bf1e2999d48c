#include "board/board.h"

#include <iterator>

#include "board/keypad.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "board/seven_segment.h"
#include "board/switches.h"
#include "board/terminal.h"

namespace board {

namespace {

template <typename PartClass>
std::unique_ptr<Part> make(const PartWiring& wiring, std::size_t slot) {
  return std::make_unique<PartClass>(wiring, slot);
}
using Maker = std::unique_ptr<Part> (*)(const PartWiring&, std::size_t);

// In the order of PartType.
constexpr Maker MAKERS[] = {
    make<Leds>,          // leds
    make<Switches>,      // switches
    make<Switches>,      // buttons
    make<SevenSegment>,  // seven_segment
    make<Keypad>,        // keypad
    make<Lcd>,           // lcd
    make<Terminal>,      // terminal
};
static_assert(std::size(MAKERS) == static_cast<std::size_t>(PartType::TERMINAL) + 1);

constexpr int PORTS = 4;

}  // namespace

Board::Board(const Wiring& wiring) {
  for (const PartWiring& part : wiring.parts) {
    parts_.push_back(MAKERS[static_cast<int>(part.type)](part, parts_.size()));
    pulls_.push_back(PortMasks{});
  }
}

Board::~Board() { detach(); }

std::unique_ptr<Board> Board::create(const std::string& wiring_json, std::string& error) {
  Wiring wiring;
  if (!read_wiring(wiring_json, wiring, error)) return nullptr;
  return std::make_unique<Board>(wiring);
}

void Board::attach(sim::Machine& machine) {
  detach();
  machine_ = &machine;
  next_ = machine.observer();
  machine.set_observer(this);
  for (const std::unique_ptr<Part>& part : parts_) part->attached(*this);
  for (int port = 0; port < PORTS; ++port) apply(port, true);
}

void Board::detach() {
  if (!machine_) return;
  for (PortMasks& pulls : pulls_) pulls = PortMasks{};
  for (int port = 0; port < PORTS; ++port) apply(port, false);
  if (machine_->observer() == this) machine_->set_observer(next_);
  machine_ = nullptr;
  next_ = nullptr;
}

void Board::sync() {
  if (!machine_) return;
  for (int port = 0; port < PORTS; ++port) apply(port, true);
  for (const std::unique_ptr<Part>& part : parts_) part->refresh(*this);
}

Part* Board::part(const std::string& id) const {
  for (const std::unique_ptr<Part>& part : parts_)
    if (part->id() == id) return part.get();
  return nullptr;
}

std::string Board::state_json() {
  sync();
  std::string out = "{\"cycle\":";
  out += std::to_string(machine_ ? machine_->s.cycles : 0);
  out += ",\"parts\":[";
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = *parts_[i];
    out += i ? ",{\"id\":" : "{\"id\":";
    append_json_string(out, part.id());
    out += ",\"type\":";
    append_json_string(out, part_type_name(part.type()));
    part.write_state(*this, out);
    out += '}';
  }
  out += "]}";
  return out;
}

bool Board::input(const std::string& event_json, std::string& error) {
  JsonValue event;
  if (!JsonValue::parse(event_json, event, error)) {
    error = "the input event is not JSON: " + error;
    return false;
  }
  const JsonValue* id = event.is(JsonValue::Kind::OBJECT) ? event.find("part") : nullptr;
  if (!id || !id->is(JsonValue::Kind::STRING)) {
    error = "an input event is an object naming its \"part\"";
    return false;
  }
  Part* target = part(id->string());
  if (!target) {
    error = "the board has no part '" + id->string() + "'";
    return false;
  }
  if (!machine_) {
    error = "the board is not attached to a machine";
    return false;
  }
  sync();
  return target->input(*this, event, error);
}

void Board::drive(const Part& part, Pin pin, bool low) {
  std::uint8_t& pulls = pulls_[part.slot()][pin.port];
  auto mask = static_cast<std::uint8_t>(1u << pin.bit);
  auto now = static_cast<std::uint8_t>(low ? pulls | mask : pulls & ~mask);
  if (now == pulls) return;
  pulls = now;
  if (machine_) apply(pin.port, false);
}

// The machine's outside levels follow the pulls of all parts: a pin is low
// while any part pulls it. `always`: every pin is driven again, as the
// machine's own record of them may have been replaced.
void Board::apply(int port, bool always) {
  std::uint8_t low = 0;
  for (const PortMasks& pulls : pulls_) low = static_cast<std::uint8_t>(low | pulls[static_cast<std::size_t>(port)]);
  std::uint8_t& applied = applied_[static_cast<std::size_t>(port)];
  std::uint8_t& owned = owned_[static_cast<std::size_t>(port)];
  owned = static_cast<std::uint8_t>(owned | low);
  for (int bit = 0; bit < 8; ++bit) {
    auto mask = static_cast<std::uint8_t>(1u << bit);
    bool changed = ((low ^ applied) & mask) != 0;
    // Of the pins the board has pulled, the machine's record must agree;
    // a pin it never pulled is left to the others that drive the machine.
    bool level = (machine_->s.pins_in[port] & mask) != 0;
    bool stale = always && (owned & mask) && level != !(low & mask);
    if (!changed && !stale) continue;
    applied = static_cast<std::uint8_t>((applied & ~mask) | (low & mask));
    machine_->drive_pin(port, bit, (low & mask) ? 0 : 1);
  }
}

double Board::seconds(std::uint64_t cycle) const {
  return machine_ ? static_cast<double>(cycle) * 12.0 / machine_->crystal() : 0;
}

// ---- sim::Observer: the parts react, and the observer before sees everything ----

void Board::pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) {
  if (next_) next_->pins_changed(port, old_pins, pins, cycle);
  for (const std::unique_ptr<Part>& part : parts_)
    if (part->on_port(port)) part->pins_changed(*this, port, old_pins, pins, cycle);
}

bool Board::accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t value) {
  return next_ && next_->accessed(space, address, write, value);
}

void Board::uart_sent(std::uint8_t byte, std::uint64_t cycle) {
  if (next_) next_->uart_sent(byte, cycle);
  for (const std::unique_ptr<Part>& part : parts_) part->uart_sent(byte);
}

void Board::uart_received(std::uint8_t byte, std::uint64_t cycle) {
  if (next_) next_->uart_received(byte, cycle);
}

void Board::retired(std::uint16_t pc, std::uint64_t cycle) {
  if (next_) next_->retired(pc, cycle);
}

void Board::interrupt_entered(sim::InterruptSource source, std::uint16_t return_address) {
  if (next_) next_->interrupt_entered(source, return_address);
}

void Board::interrupt_left(std::uint16_t return_address) {
  if (next_) next_->interrupt_left(return_address);
}

}  // namespace board
