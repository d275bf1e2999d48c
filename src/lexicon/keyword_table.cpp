#include "lexicon/keyword_table.h"

#include <cstring>

std::int16_t KeywordTable::lookup(const char* text) const {
  char first = text[0];
  bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  if (!letter) return -1;

  // The copy is cut after 15 characters; no word is longer than 7.
  char copy[16];
  std::size_t length = 0;
  while (length < 15 && text[length]) {
    char c = text[length];
    copy[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  copy[length] = '\0';

  const LetterRange& range = letter_index[copy[0] - 'a'];
  if (range.first < 0) return -1;
  for (std::int16_t i = range.first; i < range.end; ++i) {
    if (std::strcmp(copy, words[i]) == 0) return i;
  }
  return -1;
}
