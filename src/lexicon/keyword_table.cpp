#include "lexicon/keyword_table.h"


namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::int16_t KeywordTable::lookup(const char* text) const {
  char first = lower(text[0]);
  if (first < 'a' || first > 'z') return -1;

  const LetterRange& range = letter_index[first - 'a'];
  if (range.first < 0) return -1;
  // The words are lower case and at most 7 characters long, so comparing the
  // text's letters folded in place gives what comparing a folded copy cut
  // after 15 characters would.
  for (std::int16_t i = range.first; i < range.end; ++i) {
    const char* word = words[i];
    std::size_t at = 1;
    while (word[at] && lower(text[at]) == word[at]) ++at;
    if (word[at] == '\0' && text[at] == '\0') return i;
  }
  return -1;
}
