#include "sim/sfr_map.h"

#include <cstring>
#include <iterator>

#include "lexicon/sfr_tables.h"

namespace sim {

namespace {

// Every chip: ports high, the stack just above bank 0. The rest is 00h,
// PCON's unused bits included (read as 0 here).
constexpr ResetValue core_resets[] = {
    {P0, 0xFF}, {SP, 0x07}, {P1, 0xFF}, {P2, 0xFF}, {P3, 0xFF},
};

// The Siemens parts add ports 4 and 5 (and 6 to 8 on the 80537), high after
// reset like the others.
constexpr ResetValue siemens_resets[] = {
    {P0, 0xFF}, {SP, 0x07}, {P1, 0xFF}, {P2, 0xFF}, {P3, 0xFF}, {0xE8, 0xFF}, {0xF8, 0xFF},
};
constexpr ResetValue c80537_resets[] = {
    {P0, 0xFF},   {SP, 0x07},   {P1, 0xFF},   {P2, 0xFF},   {P3, 0xFF},
    {0xE8, 0xFF}, {0xF8, 0xFF}, {0xFA, 0xFF}, {0xDB, 0xFF}, {0xDD, 0xFF},
};

struct ChipRow {
  Chip chip;
  const char* option;
  std::size_t ram;
  bool timer2;
  const ResetValue* resets;
  std::size_t reset_count;
};

constexpr ChipRow chips[] = {
    {Chip::I8031, "-8031", 128, false, core_resets, std::size(core_resets)},
    {Chip::I8032, "-8032", 256, true, core_resets, std::size(core_resets)},
    {Chip::C80535, "-80535", 256, false, siemens_resets, std::size(siemens_resets)},
    {Chip::C80537, "-80537", 256, false, c80537_resets, std::size(c80537_resets)},
};

const ChipRow& row_of(Chip chip) { return chips[static_cast<std::size_t>(chip)]; }

}  // namespace

std::size_t internal_ram_size(Chip chip) { return row_of(chip).ram; }
bool has_timer2(Chip chip) { return row_of(chip).timer2; }

const ResetValue* reset_values(Chip chip, std::size_t* count) {
  *count = row_of(chip).reset_count;
  return row_of(chip).resets;
}

bool chip_of_option(const char* option, Chip* chip) {
  for (const ChipRow& row : chips) {
    if (std::strcmp(option, row.option) == 0) {
      *chip = row.chip;
      return true;
    }
  }
  return false;
}

const char* chip_option(Chip chip) { return row_of(chip).option; }

const SfrTable& name_set(Chip chip) {
  switch (chip) {
    case Chip::C80535: return sfr_table_80535();
    case Chip::C80537: return sfr_table_80537();
    default: return sfr_table_8032();
  }
}

}  // namespace sim
