// The special-function-register, bit and interrupt-vector names of the target
// chips: one SfrTable per name set, a KeywordTable with one value per word.
#pragma once
#include <cstdint>

#include "lexicon/keyword_table.h"

class SfrTable : public KeywordTable {
 public:
  constexpr SfrTable(std::int16_t count, const LetterRange* index, const char* const* list, HashSlots slots,
                     const std::uint8_t* value_list)
      : KeywordTable(count, index, list, slots), values(value_list) {}

  // 0 and the name's value in `value` when the name is a word of the table
  // (A-Z matched without regard to case), else -1 with `value` untouched.
  [[nodiscard]] int lookup_value(const char* name, std::uint8_t* value) const;
  // The same for the `length` characters at `name`, which need no terminator.
  [[nodiscard]] int lookup_value(const char* name, std::size_t length, std::uint8_t* value) const;

  const std::uint8_t* values;
};

// What a name stands for; the instruction that uses it decides how its value
// is taken, so only tools that describe the names ask.
enum SfrKind : std::uint8_t { SFR_BYTE, SFR_BIT, SFR_VECTOR };

// The kind of the word at `position` (0 to word_count - 1) of one of the
// three tables below.
[[nodiscard]] SfrKind sfr_kind(const SfrTable& table, std::int16_t position);

// The three name sets: 8031/8032 (178 words), 80535 (267), 80537 (313).
const SfrTable& sfr_table_8032();
const SfrTable& sfr_table_80535();
const SfrTable& sfr_table_80537();
