#include "lexicon/sfr_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

struct NameSet {
  const char* chip;
  const SfrTable& (*table)();
  int word_count;
  std::set<std::string> bit_registers;  // the registers with names reg.0 to reg.7
};

const NameSet name_sets[] = {
    {"8032", sfr_table_8032, 178, {"acc", "b", "ie", "ip", "p0", "p1", "p2", "p3", "psw", "scon", "t2con", "tcon"}},
    {"80535", sfr_table_80535, 267,
     {"acc", "adcon", "b", "ien0", "ien1", "ircon", "p0", "p1", "p2", "p3", "p4", "p5", "psw", "scon", "t2con", "tcon"}},
    {"80537", sfr_table_80537, 313,
     {"acc", "adcon", "b", "ien0", "ien1", "ircon", "p0", "p1", "p2", "p3", "p4", "p5", "psw", "scon", "t2con", "tcon"}},
};

class SfrTableTest : public ::testing::TestWithParam<NameSet> {
 protected:
  const SfrTable& table() const { return GetParam().table(); }
};

std::string upper(const char* text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

TEST_P(SfrTableTest, WordsAreSortedAndIndexedByInitial) {
  const SfrTable& sfr = table();
  ASSERT_EQ(sfr.word_count, GetParam().word_count);
  for (int i = 1; i < sfr.word_count; ++i)
    EXPECT_LT(std::strcmp(sfr.words[i - 1], sfr.words[i]), 0) << sfr.words[i - 1] << " / " << sfr.words[i];

  // Recompute the ranges from the words and require the stored index to agree.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    int first = -1, end = 0;
    for (int i = 0; i < sfr.word_count; ++i) {
      if (sfr.words[i][0] != letter) continue;
      if (first < 0) first = i;
      EXPECT_EQ(end == 0 || end == i, true) << "words of " << letter << " are not contiguous";
      end = i + 1;
    }
    EXPECT_EQ(sfr.letter_index[letter - 'a'].first, first) << letter;
    EXPECT_EQ(sfr.letter_index[letter - 'a'].end, end) << letter;
  }
}

TEST_P(SfrTableTest, EveryWordIsFoundWithItsValueInAnyCase) {
  const SfrTable& sfr = table();
  for (int i = 0; i < sfr.word_count; ++i) {
    const char* word = sfr.words[i];
    std::string shouting = upper(word);
    std::string mixed = shouting.substr(0, 1) + std::string(word + 1);
    for (const std::string& spelling : {std::string(word), shouting, mixed}) {
      std::uint8_t value = 0;
      ASSERT_EQ(sfr.lookup_value(spelling.c_str(), &value), 0) << spelling;
      EXPECT_EQ(value, sfr.values[i]) << spelling;
    }
  }
  for (const char* text : {"", "acc.8", "p0.", ".0", "acc.07", "dph.0", "accx", "acc ", " acc", "1acc", "_acc",
                           "\xe0" "cc", "a", "pppppppppppppppppppp"}) {
    std::uint8_t value = 0x5A;
    EXPECT_EQ(sfr.lookup_value(text, &value), -1) << text;
    EXPECT_EQ(value, 0x5A) << "a failed lookup wrote its place: " << text;
  }
}

TEST_P(SfrTableTest, BitNamesExistExactlyForTheWholeRegisters) {
  const SfrTable& sfr = table();
  std::set<std::string> registers;
  int bit_names = 0;
  for (int i = 0; i < sfr.word_count; ++i) {
    const char* dot = std::strchr(sfr.words[i], '.');
    if (!dot) continue;
    ++bit_names;
    std::string name(sfr.words[i], dot);
    registers.insert(name);
    ASSERT_TRUE(dot[1] >= '0' && dot[1] <= '7' && dot[2] == '\0') << sfr.words[i];
    std::uint8_t address = 0;
    ASSERT_EQ(sfr.lookup_value(name.c_str(), &address), 0) << name;
    EXPECT_EQ(address % 8, 0) << name;
    EXPECT_EQ(sfr.values[i], address + (dot[1] - '0')) << sfr.words[i];
  }
  EXPECT_EQ(registers, GetParam().bit_registers);
  EXPECT_EQ(bit_names, 8 * static_cast<int>(GetParam().bit_registers.size()));
}

INSTANTIATE_TEST_SUITE_P(NameSets, SfrTableTest, ::testing::ValuesIn(name_sets),
                         [](const auto& info) { return std::string("chip_") + info.param.chip; });

constexpr int ABSENT = -1;

struct ValueCase {
  const SfrTable& (*table)();
  const char* name;
  int expected;  // ABSENT when the set has no such name
};

TEST(SfrTables, NamesHaveTheirChipsAddresses) {
  const ValueCase cases[] = {
      // The first word, a word and its bit, and the letter groups.
      {sfr_table_8032, "ac", 0xD6},      {sfr_table_8032, "acc", 0xE0},     {sfr_table_8032, "acc.7", 0xE7},
      {sfr_table_8032, "rs0", 0xD3},     {sfr_table_8032, "rs1", 0xD4},     {sfr_table_8032, "rxd", 0xB0},
      {sfr_table_8032, "sbuf", 0x99},    {sfr_table_8032, "ACC", 0xE0},     {sfr_table_8032, "Acc", 0xE0},
      {sfr_table_80535, "ac", 0xD6},     {sfr_table_80537, "ac", 0xD6},
      // Timer 2 moves; the 80535 set gives both reload bytes E0.
      {sfr_table_8032, "rcap2h", 0xCB},  {sfr_table_80535, "rcap2h", 0xE0}, {sfr_table_80537, "rcap2h", 0xCB},
      {sfr_table_8032, "rcap2l", 0xCA},  {sfr_table_80535, "rcap2l", 0xE0}, {sfr_table_80537, "rcap2l", 0xCA},
      {sfr_table_8032, "exen2", 0xCB},   {sfr_table_80535, "exen2", 0xBF},  {sfr_table_80537, "exf2", 0xC7},
      {sfr_table_8032, "tf2", 0xCF},     {sfr_table_80537, "tf2", 0xC6},
      // IE on the Intel parts, IEN0 on the Siemens ones.
      {sfr_table_8032, "ien0", ABSENT},  {sfr_table_80535, "ie", ABSENT},   {sfr_table_80537, "ie", ABSENT},
      {sfr_table_8032, "ie", 0xA8},      {sfr_table_80535, "ien0", 0xA8},   {sfr_table_80537, "ien0.7", 0xAF},
      // Vectors.
      {sfr_table_8032, "reset", 0x00},   {sfr_table_80535, "reset", 0x00},  {sfr_table_80537, "reset", 0x00},
      {sfr_table_8032, "timer0", 0x0B},  {sfr_table_80535, "timer0", 0x0B}, {sfr_table_80537, "timer0", 0x0B},
      {sfr_table_8032, "sint", 0x23},    {sfr_table_80535, "sint", 0x23},   {sfr_table_80537, "sint", 0x23},
      {sfr_table_8032, "intadc", ABSENT}, {sfr_table_80535, "intadc", 0x43}, {sfr_table_80537, "intadc", 0x43},
      {sfr_table_80535, "ix6", 0x6B},    {sfr_table_80537, "intexf2", 0x2B},
      // One set's own names, and the lists being closed.
      {sfr_table_8032, "cprl2", 0xC8},   {sfr_table_8032, "px0", 0xB8},     {sfr_table_8032, "ea", 0xAF},
      {sfr_table_8032, "et2", ABSENT},   {sfr_table_8032, "pt2", ABSENT},   {sfr_table_80535, "ea", ABSENT},
      {sfr_table_80535, "cc0", 0x90},    {sfr_table_80535, "int3", 0x90},   {sfr_table_80535, "clkout", 0x96},
      {sfr_table_80535, "p5.7", 0xFF},   {sfr_table_80535, "adcon.0", 0xD8}, {sfr_table_80535, "wdtrel", ABSENT},
      {sfr_table_80537, "wdtrel", 0x86}, {sfr_table_80537, "s1rell", 0x9D}, {sfr_table_80537, "arcon", 0xEF},
      {sfr_table_80537, "s0relh", ABSENT}, {sfr_table_80537, "s1relh", ABSENT}, {sfr_table_80537, "p6.0", ABSENT},
      // No other dotted names.
      {sfr_table_8032, "acc.8", ABSENT}, {sfr_table_8032, "p0.", ABSENT},   {sfr_table_8032, ".0", ABSENT},
      {sfr_table_8032, "acc.07", ABSENT}, {sfr_table_8032, "dph.0", ABSENT}, {sfr_table_80537, "ircon1.0", ABSENT},
  };
  for (const ValueCase& c : cases) {
    std::uint8_t value = 0;
    int result = c.table().lookup_value(c.name, &value);
    if (c.expected == ABSENT) {
      EXPECT_EQ(result, -1) << c.name;
    } else {
      ASSERT_EQ(result, 0) << c.name;
      EXPECT_EQ(value, c.expected) << c.name;
    }
  }
}

// The bytes of an Intel HEX text by address.
std::map<int, int> hex_bytes(const std::string& hex) {
  std::map<int, int> bytes;
  std::istringstream lines(hex);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
    int count = std::stoi(line.substr(1, 2), nullptr, 16);
    int address = std::stoi(line.substr(3, 4), nullptr, 16);
    for (int i = 0; i < count; ++i) bytes[address + i] = std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16);
  }
  return bytes;
}

// as31 knows the 8051/8052 names: every word it knows must have its address
// there too. Byte names go through ".db", bit names through "setb" (D2 bit).
TEST(SfrTables, IntelNamesAgreeWithAs31) {
  const SfrTable& sfr = sfr_table_8032();
  std::string dir = make_temp_dir("korvax-sfr-as31");
  auto assemble = [&](const std::vector<int>& positions) {
    std::string source = "\t.org 0\n";
    for (int i : positions)
      source += std::strchr(sfr.words[i], '.') ? std::string("\tsetb ") + sfr.words[i] + "\n"
                                                : std::string("\t.db ") + sfr.words[i] + "\n";
    write_file(dir + "/names.asm", source);
    return run_program(dir, "as31", {"-Fhex", "names.asm"});
  };

  std::vector<int> all;
  for (int i = 0; i < sfr.word_count; ++i) all.push_back(i);
  RunResult first = assemble(all);
  if (first.status == 127) GTEST_SKIP() << "as31 is not installed";

  // Line n + 2 holds word n; keep the words as31 does not call undefined.
  std::vector<int> known;
  for (int i : all)
    if ((first.output + first.errors).find("line " + std::to_string(i + 2) + ", Undefined") == std::string::npos)
      known.push_back(i);
  EXPECT_GT(known.size(), 150u) << first.output << first.errors;

  RunResult second = assemble(known);
  ASSERT_EQ(second.status, 0) << second.output << second.errors;
  std::map<int, int> bytes = hex_bytes(read_file(dir + "/names.hex"));
  int address = 0;
  for (int i : known) {
    bool bit = std::strchr(sfr.words[i], '.') != nullptr;
    if (bit) {
      EXPECT_EQ(bytes[address++], 0xD2) << sfr.words[i];
    }
    EXPECT_EQ(bytes[address++], sfr.values[i]) << sfr.words[i];
  }
}

}  // namespace
