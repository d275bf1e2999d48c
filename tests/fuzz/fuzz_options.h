// How a fuzz input chooses its command line: the first byte picks the chip
// and the listing, display, case, symbol and hold options; the rest is the
// source. Shared by the fuzz target and the replay of its findings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzz_arguments(std::uint8_t choice, const std::string& source) {
  struct Choice {
    unsigned bit;
    const char* option;
  };
  static const Choice choices[] = {
      {0x01, "-l"}, {0x02, "-lx"}, {0x04, "-d"}, {0x08, "-dx"}, {0x10, "-c"}, {0x20, "-s"}, {0x40, "-h"}, {0x80, "-h1"},
  };
  static const char* const chips[] = {"-8032", "-80535", "-80537", "-8031"};
  std::vector<std::string> args = {source, "-o", "-e", "-m", "-qx", chips[choice % 4]};
  for (const Choice& c : choices)
    if (choice & c.bit) args.push_back(c.option);
  return args;
}
