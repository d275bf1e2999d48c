// The wiring reader: a wiring with every part and its defaults, and the
// message for each way a wiring can be wrong.
#include "board/wiring.h"

#include <gtest/gtest.h>

#include "board/board.h"

namespace {

using board::PartType;
using board::Wiring;

TEST(Wiring, PinsPortsAndDefaultsAreRead) {
  Wiring wiring;
  std::string error;
  ASSERT_TRUE(board::read_wiring(R"({"parts": [
      {"type": "leds", "id": "l", "pins": "P1"},
      {"type": "buttons", "id": "b", "pins": ["P3.2", "p3.3"]},
      {"type": "seven_segment", "id": "s", "segments": "P2", "digits": ["P1.0", "P1.1"], "digitActive": "high"},
      {"type": "lcd", "id": "d", "rs": "P2.0", "e": "P2.2", "data": ["P2.4", "P2.5", "P2.6", "P2.7"]},
      {"type": "terminal", "id": "t"}]})",
                                 wiring, error))
      << error;
  ASSERT_EQ(wiring.parts.size(), 5u);
  EXPECT_EQ(wiring.parts[0].pins[board::ROW_PINS].size(), 8u);
  EXPECT_EQ(board::pin_name(wiring.parts[0].pins[board::ROW_PINS][7]), "P1.7");
  EXPECT_EQ(wiring.parts[0].options[board::LED_ACTIVE], "high");
  EXPECT_EQ(board::pin_name(wiring.parts[1].pins[board::ROW_PINS][1]), "P3.3");
  EXPECT_EQ(wiring.parts[2].options[board::SEGMENT_ACTIVE], "high");
  EXPECT_EQ(wiring.parts[2].options[board::DIGIT_ACTIVE], "high");
  EXPECT_TRUE(wiring.parts[3].pins[board::LCD_RW].empty());
  EXPECT_EQ(wiring.parts[3].options[board::LCD_SIZE], "16x2");
  EXPECT_EQ(wiring.parts[4].type, PartType::TERMINAL);
}

TEST(Wiring, ABadWiringIsRefusedWithItsReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "the wiring is not JSON: the text ends where a value should be at offset 0"},
      {R"({"parts": [}")", "the wiring is not JSON: not a JSON value at offset 11"},
      {"[]", "the wiring is an object with a \"parts\" list"},
      {R"({"parts": [7]})", "part 1 is a number, not an object"},
      {R"({"parts": [{"type": "leds"}]})", "part 1 needs an \"id\" (a string)"},
      {R"({"parts": [{"id": "x", "type": "motor"}]})",
       "part 'x' has an unknown type 'motor' (leds, switches, buttons, seven_segment, keypad, lcd, terminal)"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": "P1", "colour": "red"}]})", "part 'x' has an unknown field \"colour\""},
      {R"({"parts": [{"id": "x", "type": "leds"}]})", "part 'x' \"pins\" takes 1 to 8 pins"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": "P4.0"}]})",
       "part 'x' \"pins\": 'P4.0' is not a pin (P0.0 to P3.7) or a port (P0 to P3)"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": ["P1.0", 3]}]})", "part 'x' \"pins\": every entry is a pin, P0.0 to P3.7"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": 5}]})", "part 'x' \"pins\" is a number, not a pin, a port or a list of pins"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": ["P1.0", "P1.0"]}]})", "part 'x' uses P1.0 twice"},
      {R"({"parts": [{"id": "x", "type": "leds", "pins": "P1", "active": "up"}]})", "part 'x' \"active\" is one of high, low"},
      {R"({"parts": [{"id": "x", "type": "lcd", "rs": "P2", "e": "P2.1", "data": "P1"}]})",
       "part 'x' \"rs\": 'P2' is not a pin (P0.0 to P3.7)"},
      {R"({"parts": [{"id": "x", "type": "lcd", "rs": "P2.0", "e": "P2.1", "data": ["P1.0", "P1.1"]}]})",
       "part 'x' \"data\" takes 4 pins (D4-D7) or 8 (D0-D7)"},
      {R"({"parts": [{"id": "x", "type": "keypad", "rows": ["P1.0", "P1.1"], "columns": ["P2.0", "P2.1", "P2.2", "P2.3"]}]})",
       "part 'x' \"rows\" takes 4 pins"},
      {R"({"parts": [{"id": "x", "type": "lcd", "rs": "P2.0", "e": "P2.1", "data": "P1", "size": "12x3"}]})",
       "part 'x' \"size\" is one of 16x2, 8x2, 16x1, 16x4, 20x2, 20x4, 40x2"},
      {R"({"parts": [{"id": "x", "type": "terminal"}, {"id": "x", "type": "leds", "pins": "P1"}]})", "two parts have the id 'x'"},
      {R"({"parts": [{"id": "x", "type": "terminal"}, {"id": "y", "type": "terminal"}]})",
       "part 'y': the chip has one serial port, and a terminal is on it already"},
  };
  for (const auto& [json, message] : cases) {
    Wiring wiring;
    std::string error;
    EXPECT_FALSE(board::read_wiring(json, wiring, error)) << json;
    EXPECT_EQ(error, message) << json;
    EXPECT_EQ(board::Board::create(json, error), nullptr);
  }
}

}  // namespace
