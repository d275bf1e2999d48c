// A fixed vocabulary: lower-case words in ascending byte order with an index by
// initial letter, looked up without regard to case. The SFR tables extend it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct LetterRange {
  std::int16_t first;  // first word with the letter, -1 when none
  std::int16_t end;    // one past the last such word, 0 when none
};

using LetterIndex = std::array<LetterRange, 26>;

class KeywordTable {
 public:
  constexpr KeywordTable(std::int16_t count, const LetterRange* index, const char* const* list)
      : word_count(count), letter_index(index), words(list) {}

  // Position of the word equal to `text` apart from the case of A-Z, or -1.
  [[nodiscard]] std::int16_t lookup(const char* text) const;
  // The same for the `length` characters at `text`, which need no terminator.
  [[nodiscard]] std::int16_t lookup(const char* text, std::size_t length) const;

  std::int16_t word_count;
  const LetterRange* letter_index;
  const char* const* words;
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
