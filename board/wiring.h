// The board's wiring as the page keeps it with the source: plain JSON,
//   {"parts": [{"type": "leds", "id": "leds", "pins": "P1", "active": "low"}, ...]}
// read and checked against a table of the part types, their pin fields and
// their options. A pin is named "P1.3"; a port "P1" stands for its eight pins.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct Pin {
  std::uint8_t port = 0;  // 0-3
  std::uint8_t bit = 0;   // 0-7
};
[[nodiscard]] inline bool operator==(Pin a, Pin b) { return a.port == b.port && a.bit == b.bit; }
[[nodiscard]] std::string pin_name(Pin pin);

// In the order of the table in wiring.cpp.
enum class PartType : std::uint8_t { LEDS, SWITCHES, BUTTONS, SEVEN_SEGMENT, KEYPAD, LCD, TERMINAL };
[[nodiscard]] const char* part_type_name(PartType type);

// The pin fields of each type, in the order of PartWiring::pins.
enum RowField : std::uint8_t { ROW_PINS };                                     // leds, switches, buttons
enum SegmentField : std::uint8_t { SEGMENT_SEGMENTS, SEGMENT_DIGITS };         // seven_segment
enum KeypadField : std::uint8_t { KEYPAD_ROWS, KEYPAD_COLUMNS, KEYPAD_ANY };   // keypad
enum LcdField : std::uint8_t { LCD_RS, LCD_RW, LCD_E, LCD_DATA };              // lcd
// Their options, in the order of PartWiring::options.
enum LedOption : std::uint8_t { LED_ACTIVE };
enum SegmentOption : std::uint8_t { SEGMENT_ACTIVE, DIGIT_ACTIVE };
enum LcdOption : std::uint8_t { LCD_SIZE };

struct PartWiring {
  PartType type = PartType::LEDS;
  std::string id;
  std::vector<std::vector<Pin>> pins;  // one list per pin field; empty when an optional one is left out
  std::vector<std::string> options;    // one per option, its default when left out
};

struct Wiring {
  std::vector<PartWiring> parts;
};

// Reads and checks a wiring; false with a message naming the part and the
// field on the first fault.
[[nodiscard]] bool read_wiring(const std::string& json, Wiring& wiring, std::string& error);

}  // namespace board
