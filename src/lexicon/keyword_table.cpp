#include "lexicon/keyword_table.h"

#include <cstring>

#include "lexicon/text_helpers.h"

namespace {

// Longer than every word of every table: a text this long matches none.
constexpr std::size_t BEYOND_LONGEST_WORD = 16;

}  // namespace

std::int16_t KeywordTable::lookup(const char* text) const { return lookup(text, strnlen(text, BEYOND_LONGEST_WORD)); }

std::int16_t KeywordTable::lookup(const char* text, std::size_t length) const {
  if (length == 0) return -1;
  char first = lower_ascii(text[0]);
  if (first < 'a' || first > 'z') return -1;

  const LetterRange& range = letter_index[first - 'a'];
  if (range.first < 0) return -1;
  // The words are lower case and shorter than 16 characters, so comparing the
  // text's letters folded in place gives what comparing a folded copy cut
  // after 15 characters would.
  for (std::int16_t i = range.first; i < range.end; ++i) {
    const char* word = words[i];
    std::size_t at = 1;
    while (at < length && word[at] && lower_ascii(text[at]) == word[at]) ++at;
    if (at == length && word[at] == '\0') return i;
  }
  return -1;
}
