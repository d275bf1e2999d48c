#include "lsp/reports.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "encoding/instruction_set.h"

namespace lsp {

namespace {

constexpr std::size_t ADDRESS_SPACE = 0x10000;

// Calls `visit(line)` for each line of `text`, without its LF.
template <typename Visit>
void for_each_line(const std::string& text, Visit visit) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    visit(rest.substr(0, end));
    rest.remove_prefix(std::min(rest.size(), end + 1));
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Reads blanks and then a decimal number at `at`; false when there is none.
bool read_number(std::string_view text, std::size_t& at, std::uint32_t& value) {
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t start = at;
  std::uint64_t number = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (number > 0xFFFFFFFFu) return false;
    ++at;
  }
  value = static_cast<std::uint32_t>(number);
  return at > start;
}

bool expect(std::string_view text, std::size_t& at, const char* what) {
  for (; *what; ++what, ++at)
    if (at >= text.size() || text[at] != *what) return false;
  return true;
}

// An entry's head, "%s \t%6d \t%6u " and the first text. The name is taken up
// to the first " \t" after which the rest of the head follows.
bool parse_head(const std::string& line, ErrorEntry& entry) {
  for (std::size_t tab = line.find(" \t"); tab != std::string::npos; tab = line.find(" \t", tab + 1)) {
    std::size_t at = tab + 2;
    std::uint32_t file_line = 0;
    std::uint32_t reading_line = 0;
    if (!read_number(line, at, file_line) || !expect(line, at, " \t") || !read_number(line, at, reading_line) ||
        !expect(line, at, " ") || at >= line.size()) {
      continue;
    }
    entry.name = line.substr(0, tab);
    entry.line = file_line;
    entry.text = line.substr(at);
    return true;
  }
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte at `at` of a record's hex digits, or -1.
int hex_byte(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size()) return -1;
  int high = hex_digit(line[at]);
  int low = hex_digit(line[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Hands each entry of a map file to `visit(name, line, address)`, the name a
// view into `text`.
template <typename Visit>
void for_each_map_entry(const std::string& text, Visit visit) {
  std::string_view name;
  for_each_line(text, [&](std::string_view line) {
    if (!line.empty() && line[0] == '#') {
      name = line.substr(1);
      return;
    }
    // "%04X  %06u"
    if (line.size() < 7 || line.compare(4, 2, "  ") != 0) return;
    unsigned address = 0;
    bool valid = true;
    for (std::size_t i = 0; i < 4; ++i) {
      int digit = hex_digit(line[i]);
      valid = valid && digit >= 0;
      address = address * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    std::size_t at = 6;
    std::uint32_t file_line = 0;
    if (!valid || !read_number(line, at, file_line)) return;
    visit(name, file_line, static_cast<std::uint16_t>(address));
  });
}

}  // namespace

std::vector<ErrorEntry> parse_error_file(const std::string& text) {
  std::vector<ErrorEntry> entries;
  std::vector<std::string> lines = lines_of(text);
  // The count line and the empty line after it come first.
  std::size_t first = 0;
  while (first < lines.size() && !lines[first].empty()) ++first;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    ErrorEntry entry;
    if (parse_head(line, entry)) {
      entries.push_back(std::move(entry));
    } else if (!entries.empty()) {
      ErrorEntry more = entries.back();
      more.text = line;
      entries.push_back(std::move(more));
    }
  }
  return entries;
}

std::vector<MapEntry> parse_map_file(const std::string& text) {
  std::vector<MapEntry> entries;
  for_each_map_entry(text, [&](std::string_view name, std::uint32_t line, std::uint16_t address) {
    entries.push_back({std::string(name), line, address});
  });
  return entries;
}

std::vector<int> parse_hex(const std::string& text) {
  std::vector<int> image(ADDRESS_SPACE, -1);
  for_each_line(text, [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 11 || line[0] != ':') return;
    int count = hex_byte(line, 1);
    int high = hex_byte(line, 3);
    int low = hex_byte(line, 5);
    int type = hex_byte(line, 7);
    if (count < 0 || high < 0 || low < 0 || type != 0) return;
    if (line.size() < 11 + static_cast<std::size_t>(count) * 2) return;
    unsigned address = static_cast<unsigned>(high * 256 + low);
    for (int i = 0; i < count; ++i) {
      int byte = hex_byte(line, 9 + static_cast<std::size_t>(i) * 2);
      if (byte < 0) break;
      image[(address + static_cast<unsigned>(i)) % ADDRESS_SPACE] = byte;
    }
  });
  return image;
}

std::size_t instruction_length(const std::vector<int>& image, std::uint16_t address) {
  if (image.size() != ADDRESS_SPACE || image[address] < 0) return 0;
  const InstructionForm* form = instruction_form(static_cast<std::uint8_t>(image[address]));
  std::size_t length = form ? form->bytes : 1;
  for (std::size_t i = 1; i < length; ++i)
    if (image[(address + i) % ADDRESS_SPACE] < 0) return i;
  return length;
}

std::vector<std::uint8_t> instruction_bytes(const std::vector<int>& image, std::uint16_t address) {
  std::vector<std::uint8_t> bytes(instruction_length(image, address));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(image[(address + i) % ADDRESS_SPACE]);
  return bytes;
}

std::string fatal_message(const std::string& console) {
  static const std::string PROMPT = "Press Any Key to Continue";
  std::vector<std::string> lines = lines_of(console);
  while (!lines.empty() && (lines.back().empty() || lines.back() == PROMPT)) lines.pop_back();
  if (lines.empty()) return "Program terminates";
  const std::string& last = lines.back();
  const std::string* before = lines.size() >= 2 ? &lines[lines.size() - 2] : nullptr;
  if (last == "program terminates..." && before) return *before;  // the re-open report
  if (last == "Program terminates") return before && before->rfind("Error:", 0) == 0 ? *before : last;
  return last;
}

}  // namespace lsp
