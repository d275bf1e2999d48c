/*
 * Turns the text into the image one line at a time. A record must pass the tests of its mark,
 * digits, length and checksum, in that order, before its type is looked at, so later steps can
 * index its bytes freely. The first fault ends the reading, and the image then keeps what earlier
 * records loaded. The `loaded` marks also serve to find overlaps, so the caller has to pass a
 * fresh image.
 */
#include "sim/object_loader.h"

#include <cstdio>

namespace sim {

namespace {

constexpr std::uint32_t ADDRESS_SPACE = 0x10000;

enum RecordType : std::uint8_t { DATA = 0, END = 1, SEGMENT = 2, START_SEGMENT = 3, LINEAR = 4, START_LINEAR = 5 };

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string at_line(std::size_t line, const char* format, unsigned a = 0, unsigned b = 0) {
  char text[160];
  // The prefix's length is where the second snprintf goes on, overwriting the first one's closing
  // zero.
  int length = std::snprintf(text, sizeof text, "line %zu: ", line);
  std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), format, a, b);
  return text;
}

}  // namespace

bool read_intel_hex(const std::string& text, CodeImage& image, std::string& error) {
  std::size_t line = 0;
  std::size_t at = 0;
  bool ended = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string record = text.substr(at, end - at);
    at = end + 1;
    ++line;
    while (!record.empty() && (record.back() == '\r' || record.back() == ' ' || record.back() == '\t'))
      record.pop_back();
    // Blank lines are counted, so messages keep the true line number, and they are allowed after
    // the end record too.
    if (record.empty()) continue;
    if (ended) {
      error = at_line(line, "a record after the end record");
      return false;
    }
    if (record[0] != ':') {
      error = at_line(line, "a record begins with ':'");
      return false;
    }
    std::vector<std::uint8_t> bytes;
    // The size includes the ':', so whole pairs of digits make it odd.
    if (record.size() % 2 == 0) {
      error = at_line(line, "a record has an even count of hexadecimal digits");
      return false;
    }
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) {
      int high = hex_digit(record[i]), low = hex_digit(record[i + 1]);
      if (high < 0 || low < 0) {
        error = at_line(line, "'%c' is not a hexadecimal digit",
                        static_cast<unsigned char>(high < 0 ? record[i] : record[i + 1]));
        return false;
      }
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    // The five fixed bytes are count, two address bytes, type and checksum; ":00000001FF" has just
    // these. Testing the size first keeps bytes[0] from being read in an empty record.
    if (bytes.size() < 5 || bytes.size() != 5u + bytes[0]) {
      error = at_line(line, "the record's length does not match its byte count");
      return false;
    }
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    if ((sum & 0xFF) != 0) {
      // All bytes must add up to 0 modulo 256. For ":0100000041BE" the others give 42h, and 100h -
      // 42h = BEh. The outer mask turns 100h into 00h when the others already add up to 0.
      unsigned expected = (0x100 - ((sum - bytes.back()) & 0xFF)) & 0xFF;
      error = at_line(line, "checksum is %02Xh, the record's bytes give %02Xh", bytes.back(), expected);
      return false;
    }
    unsigned count = bytes[0];
    unsigned address = static_cast<unsigned>(bytes[1]) << 8 | bytes[2];
    switch (bytes[3]) {
      case DATA:
        // The sum is wider than 16 bits and does not wrap: one byte at FFFFh gives 10000h and
        // fits, two give 10001h and are refused.
        if (address + count > ADDRESS_SPACE) {
          error =
              at_line(line, "%u bytes at %04Xh reach past FFFFh, outside the 64 KiB of code memory", count, address);
          return false;
        }
        for (unsigned i = 0; i < count; ++i) {
          std::uint32_t where = address + i;
          // A second load is refused even if it brings the same value.
          if (image.loaded[where]) {
            error = at_line(line, "the byte at %04Xh was already loaded by line %u", where, image.loaded_by[where]);
            return false;
          }
          image.bytes[where] = bytes[4 + i];
          image.loaded[where] = true;
          image.loaded_by[where] = static_cast<std::uint32_t>(line);
        }
        break;
      case END: ended = true; break;
      case SEGMENT:
      case LINEAR:
        // A base of zero changes no address and is accepted. The count is tested first, so that
        // bytes[5] is a data byte.
        if (count != 2 || bytes[4] != 0 || bytes[5] != 0) {
          error = at_line(line, "an extended address record moves the code outside the 64 KiB of code memory");
          return false;
        }
        break;
      // A start address is accepted but not kept.
      case START_SEGMENT:
      case START_LINEAR: break;
      default: error = at_line(line, "record type %02Xh is not an Intel HEX record type", bytes[3]); return false;
    }
  }
  return true;
}

}  // namespace sim
