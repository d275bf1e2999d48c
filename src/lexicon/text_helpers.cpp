/*
 * Trims blanks in place and spells numbers into the caller's buffer; the number writers add no
 * terminator and return a pointer for the caller to go on from.
 */
#include "lexicon/text_helpers.h"

#include <cstring>

namespace {

void remove_leading(char* text) {
  std::size_t count = 0;
  while (is_blank(text[count])) ++count;
  // The ranges overlap, hence memmove; the extra one carries the terminator along.
  if (count > 0) std::memmove(text, text + count, std::strlen(text + count) + 1);
}

}  // namespace

char trim_blanks(char* text) {
  remove_leading(text);
  std::size_t length = std::strlen(text);
  if (length == 0) return '\0';
  // Index 0 needs no test: it is already known not to be blank.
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

namespace {

constexpr const char* HEX_DIGITS = "0123456789ABCDEF";

}  // namespace

char* put_hex_byte(char* out, std::uint8_t byte) {
  out[0] = HEX_DIGITS[byte >> 4];
  out[1] = HEX_DIGITS[byte & 0x0F];
  return out + 2;
}

char* put_hex_word(char* out, std::uint16_t word) {
  return put_hex_byte(put_hex_byte(out, high_byte(word)), low_byte(word));
}

char* put_decimal_before(char* end, std::uint32_t value, int width, char fill) {
  char* start = end;
  // Testing after the digit gives zero its one "0".
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - start < width) *--start = fill;
  return start;
}

char* put_decimal(char* out, std::uint32_t value, int width, char fill) {
  char digits[DECIMAL_DIGITS_MAX];
  char* const end = digits + DECIMAL_DIGITS_MAX;
  // Width 0 keeps the fill out of the ten-character buffer, so any width works: 42 at width 6 gets
  // four fills straight into `out`, then "42".
  const char* start = put_decimal_before(end, value, 0, fill);
  for (int count = static_cast<int>(end - start); count < width; ++count) *out++ = fill;
  while (start < end) *out++ = *start++;
  return out;
}
