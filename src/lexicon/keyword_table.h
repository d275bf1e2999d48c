// A fixed vocabulary: lower-case words in ascending byte order with an index by
// initial letter, looked up without regard to case. The SFR tables extend it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "lexicon/text_helpers.h"

struct LetterRange {
  std::int16_t first;  // first word with the letter, -1 when none
  std::int16_t end;    // one past the last such word, 0 when none
};

using LetterIndex = std::array<LetterRange, 26>;

// No word of any table is longer; a longer text matches none.
constexpr std::size_t KEYWORD_LENGTH_LIMIT = 7;

// A text of at most 8 characters as one number, A-Z folded to a-z: the first
// character in the low byte, zeros after the last. Words are compared and
// hashed this way.
constexpr std::uint64_t packed_word(const char* text, std::size_t length) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < length; ++i)
    packed |= std::uint64_t{static_cast<unsigned char>(lower_ascii(text[i]))} << (8 * i);
  return packed;
}
// A multiplicative hash of a packed word; its high bits are the well mixed ones.
constexpr std::uint32_t keyword_hash(std::uint64_t packed) {
  return static_cast<std::uint32_t>((packed * 0x9E3779B97F4A7C15u) >> 40);
}

// Where a lookup finds a word in one probe or two: the words' positions by
// their hashes, open addressing in a power of two of at least twice as many
// slots as words, and each word packed with its length. Derived from the list.
struct HashSlots {
  const std::int16_t* positions;  // NO_WORD where the probe stops
  std::uint32_t mask;             // slots - 1
  const std::uint64_t* packed;    // by position
  const std::uint8_t* lengths;    // by position
};
constexpr std::int16_t NO_WORD = -1;

class KeywordTable {
 public:
  constexpr KeywordTable(std::int16_t count, const LetterRange* index, const char* const* list, HashSlots slots)
      : word_count(count), letter_index(index), words(list), hash_slots(slots) {}

  // Position of the word equal to `text` apart from the case of A-Z, or -1.
  [[nodiscard]] std::int16_t lookup(const char* text) const;
  // The same for the `length` characters at `text`, which need no terminator.
  [[nodiscard]] std::int16_t lookup(const char* text, std::size_t length) const;

  std::int16_t word_count;
  const LetterRange* letter_index;
  const char* const* words;
  HashSlots hash_slots;
};

// Compile-time checks and derivations over static word lists.
constexpr bool text_less(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

template <std::size_t N>
constexpr bool strictly_ascending(const char* const (&list)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (!text_less(list[i - 1], list[i])) return false;
  return true;
}

template <std::size_t N>
constexpr bool all_initials_are_letters(const char* const (&list)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (list[i][0] < 'a' || list[i][0] > 'z') return false;
  return true;
}

template <std::size_t N>
constexpr LetterIndex build_letter_index(const char* const (&list)[N]) {
  LetterIndex index{};
  for (auto& range : index) range = {-1, 0};
  for (std::size_t i = 0; i < N; ++i) {
    LetterRange& range = index[static_cast<std::size_t>(list[i][0] - 'a')];
    if (range.first < 0) range.first = static_cast<std::int16_t>(i);
    range.end = static_cast<std::int16_t>(i + 1);
  }
  return index;
}

template <std::size_t N>
constexpr std::size_t word_length(const char* const (&list)[N], std::size_t i) {
  std::size_t length = 0;
  while (list[i][length]) ++length;
  return length;
}

// What the lookup relies on: strictly ascending, initials a-z, no capital
// letter, no word longer than KEYWORD_LENGTH_LIMIT.
template <std::size_t N>
constexpr bool fits_the_lookup(const char* const (&list)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (word_length(list, i) > KEYWORD_LENGTH_LIMIT) return false;
    for (const char* c = list[i]; *c; ++c)
      if (*c >= 'A' && *c <= 'Z') return false;
  }
  return strictly_ascending(list) && all_initials_are_letters(list);
}

// The hash slots of a list of N words, built at compile time.
template <std::size_t N>
struct KeywordHash {
  static constexpr std::size_t slot_count() {
    std::size_t size = 8;
    while (size < 2 * N) size *= 2;
    return size;
  }
  std::int16_t positions[slot_count()];
  std::uint64_t packed[N];
  std::uint8_t lengths[N];

  constexpr explicit KeywordHash(const char* const (&list)[N]) : positions{}, packed{}, lengths{} {
    for (std::int16_t& position : positions) position = NO_WORD;
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t length = word_length(list, i);
      packed[i] = packed_word(list[i], length);
      lengths[i] = static_cast<std::uint8_t>(length);
      std::size_t slot = keyword_hash(packed[i]) & (slot_count() - 1);
      while (positions[slot] != NO_WORD) slot = (slot + 1) & (slot_count() - 1);
      positions[slot] = static_cast<std::int16_t>(i);
    }
  }
  [[nodiscard]] constexpr HashSlots slots() const {
    return {positions, static_cast<std::uint32_t>(slot_count() - 1), packed, lengths};
  }
};
