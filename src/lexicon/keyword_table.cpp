#include "lexicon/keyword_table.h"

#include <cstring>

#include "lexicon/text_helpers.h"

namespace {

// Longer than every word of every table: a text this long matches none.
constexpr std::size_t BEYOND_LONGEST_WORD = 16;

// A range this short is searched word by word.
constexpr int SHORT_RANGE = 8;

// Whether the folded text comes before `word`, which has the same initial.
bool folded_less(const char* text, std::size_t length, const char* word) {
  std::size_t at = 1;
  while (at < length && word[at] && lower_ascii(text[at]) == word[at]) ++at;
  if (at == length) return word[at] != '\0';
  return word[at] != '\0' && static_cast<unsigned char>(lower_ascii(text[at])) < static_cast<unsigned char>(word[at]);
}

}  // namespace

std::int16_t KeywordTable::lookup(const char* text) const { return lookup(text, strnlen(text, BEYOND_LONGEST_WORD)); }

std::int16_t KeywordTable::lookup(const char* text, std::size_t length) const {
  if (length == 0) return -1;
  char first = lower_ascii(text[0]);
  if (first < 'a' || first > 'z') return -1;

  const LetterRange& range = letter_index[first - 'a'];
  if (range.first < 0) return -1;
  // The words are lower case, shorter than 16 characters and in ascending
  // byte order, so comparing the text's letters folded in place gives what
  // comparing a folded copy cut after 15 characters would. A long range (the
  // SFR tables' bit names) is halved until it is short.
  std::int16_t low = range.first;
  std::int16_t high = range.end;
  while (high - low > SHORT_RANGE) {
    const std::int16_t middle = static_cast<std::int16_t>(low + (high - low) / 2);
    if (folded_less(text, length, words[middle]))
      high = middle;
    else
      low = middle;
  }
  // The second character, or the terminator of a one-letter text, tells
  // most words of the range apart with one test each.
  const char second = length > 1 ? lower_ascii(text[1]) : '\0';
  for (std::int16_t i = low; i < high; ++i) {
    const char* word = words[i];
    if (word[1] != second) continue;
    std::size_t at = 1;
    while (at < length && word[at] && lower_ascii(text[at]) == word[at]) ++at;
    if (at == length && word[at] == '\0') return i;
  }
  return -1;
}
