// Reads an Intel HEX object file into a 64 KiB code image, strictly: every
// record is checked, and a record that overlaps earlier bytes or reaches past
// FFFFh is refused with the line that holds it, since running such a file
// would run other code than the source says.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct CodeImage {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000, 0);
  std::vector<bool> loaded = std::vector<bool>(0x10000, false);
  std::vector<std::uint32_t> loaded_by = std::vector<std::uint32_t>(0x10000, 0);  // 1-based line, 0 for none
};

// Fills `image` from the text of a HEX file; false with `error` set to a
// message that begins with the 1-based line ("line 3: checksum is 4Fh, the
// record's bytes give 4Eh").
[[nodiscard]] bool read_intel_hex(const std::string& text, CodeImage& image, std::string& error);

}  // namespace sim
