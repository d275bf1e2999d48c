// The multiplexed display: the example's counter read digit by digit, and
// a sloppy program whose switching patterns never show.
#include "board/seven_segment.h"

#include <gtest/gtest.h>

#include "board_rig.h"

namespace {

// The patterns of 0-9, segment a in bit 0.
const int PATTERNS[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

std::string shown(BoardRig& rig) {
  std::string digits;
  board::JsonValue display = rig.part("display");
  for (const board::JsonValue& digit : display.find("digits")->items()) {
    int pattern = static_cast<int>(digit.number());
    int value = 0;
    while (value < 10 && PATTERNS[value] != pattern) ++value;
    digits += value < 10 ? static_cast<char>('0' + value) : '?';
  }
  return digits;
}

TEST(SevenSegment, TheCounterShowsTenthsOfSeconds) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("counter7seg");
  rig->run_for(0.05);
  EXPECT_EQ(shown(*rig), "0000");
  // 50 interrupts of 2 ms and the 23 cycles from the overflow to the
  // timer's restart each: 101.15 ms a count. Each time is half a count on.
  const double COUNT = 50 * 2023e-6;
  const std::pair<double, const char*> times[] = {{3.5 * COUNT, "0003"}, {10.5 * COUNT, "0010"}, {120.5 * COUNT, "0120"}};
  for (const auto& [seconds, digits] : times) {
    rig->run_to(static_cast<std::uint64_t>(seconds * 1e6));
    EXPECT_EQ(shown(*rig), digits) << seconds << " s";
    // Exactly one digit is selected at any time.
    std::string selected = rig->flags("display", "selected");
    EXPECT_EQ(std::count(selected.begin(), selected.end(), '1'), 1) << selected;
  }
}

TEST(SevenSegment, PatternsWhileSwitchingDigitsDoNotShow) {
  // The next digit's pattern goes out before the last digit is turned
  // off, for a few cycles each time; then it is lit for 250.
  BoardRig rig(
      "        org 0\n"
      "next:   mov p2,#06h\n"  // 1 while digit 1 is still on
      "        mov p1,#0feh\n"  // digit 0 alone
      "        mov r7,#125\n"
      "d0:     djnz r7,d0\n"
      "        mov p2,#5bh\n"  // 2 while digit 0 is still on
      "        mov p1,#0fdh\n"
      "        mov r7,#125\n"
      "d1:     djnz r7,d1\n"
      "        sjmp next\n",
      R"({"parts": [{"type": "seven_segment", "id": "display", "segments": "P2", "digits": ["P1.0", "P1.1"]}]})");
  for (std::uint64_t cycle = 1000; cycle < 3000; cycle += 37) {
    rig.run_to(cycle);
    EXPECT_EQ(shown(rig), "12") << cycle;
  }
}

}  // namespace
