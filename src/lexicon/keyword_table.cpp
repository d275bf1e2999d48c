#include "lexicon/keyword_table.h"

#include <cstring>

std::int16_t KeywordTable::lookup(const char* text) const {
  return lookup(text, strnlen(text, KEYWORD_LENGTH_LIMIT + 1));
}

std::int16_t KeywordTable::lookup(const char* text, std::size_t length) const {
  // Every word is 1 to 7 characters and begins with a letter, so any other
  // text misses; the folded text is packed, hashed and compared whole, which gives
  // exactly the words equal to the text apart from the case of A-Z.
  if (length == 0 || length > KEYWORD_LENGTH_LIMIT) return NO_WORD;
  const std::uint64_t packed = packed_word(text, length);
  for (std::uint32_t slot = keyword_hash(packed) & hash_slots.mask;; slot = (slot + 1) & hash_slots.mask) {
    const std::int16_t position = hash_slots.positions[slot];
    if (position == NO_WORD) return NO_WORD;
    if (hash_slots.packed[position] == packed && hash_slots.lengths[position] == length) return position;
  }
}
