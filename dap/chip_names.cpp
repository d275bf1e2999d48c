/*
 * Turns a chip's name table into two address-to-name maps, built for the four chips on the first
 * call and handed out by reference from then on.
 */
#include "dap/chip_names.h"

#include <cstring>

#include "lexicon/sfr_tables.h"

namespace dap {

namespace {

ChipNames names_of(sim::Chip chip) {
  ChipNames names;
  const SfrTable& table = sim::name_set(chip);
  // emplace keeps the first name at an address, so dotted words, added in pass 1, fill only the
  // addresses still free.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int16_t position = 0; position < table.word_count; ++position) {
      const char* word = table.words[position];
      if ((std::strchr(word, '.') != nullptr) != (pass == 1)) continue;
      SfrKind kind = sfr_kind(table, position);
      if (kind == SFR_BYTE) names.bytes.emplace(table.values[position], word);
      if (kind == SFR_BIT) names.bits.emplace(table.values[position], word);
    }
  }
  return names;
}

}  // namespace

const ChipNames& chip_names(sim::Chip chip) {
  // The order must follow the sim::Chip enumerators, which index this array.
  static const ChipNames sets[] = {names_of(sim::Chip::I8031), names_of(sim::Chip::I8032), names_of(sim::Chip::C80535),
                                   names_of(sim::Chip::C80537)};
  return sets[static_cast<std::size_t>(chip)];
}

}  // namespace dap
