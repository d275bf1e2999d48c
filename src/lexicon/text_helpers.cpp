#include "lexicon/text_helpers.h"

#include <cstring>

namespace {

void remove_leading(char* text) {
  std::size_t count = 0;
  while (is_blank(text[count])) ++count;
  if (count > 0) std::memmove(text, text + count, std::strlen(text + count) + 1);
}

}  // namespace

char trim_blanks(char* text) {
  remove_leading(text);
  std::size_t length = std::strlen(text);
  if (length == 0) return '\0';
  std::size_t position = length - 1;
  while (position > 0 && is_blank(text[position])) text[position--] = '\0';
  return text[0];
}

char trim_leading_blanks(char* text) {
  remove_leading(text);
  return text[0];
}

char* strip_leading_blanks(char* text) {
  remove_leading(text);
  return text;
}
