/*
 * Checks the name tables of three chips against lists of names and addresses written out by hand
 * in this test. The NameGroup lists are shared between chips, and a NameSet picks the lists, the
 * bit-addressable registers and the address column that belong to one chip. The parameterised
 * tests run once per NameSet and cover the word order and letter index, lookup, bit names, the
 * full contents and the kinds. Two plain tests work without the lists: one holds single name and
 * address cases, the other lets as31 assemble the 8032 words and compares the bytes.
 */
#include "lexicon/sfr_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

// The names other than reg.n with their addresses, written as the chips'
// lists give them: "name HEX" pairs, or "name HEX HEX HEX" with one address
// per name set (8032, 80535, 80537) where the sets differ.
struct NameGroup {
  const char* what;
  int size;  // the number of names the list announces
  // Neighbouring literals join into one string, so a literal followed by another must end with a
  // comma. The parser splits at commas only, and without one the next name would be taken for a
  // further address of the pair before it.
  const char* pairs;
};

// clang-format off
const NameGroup core_registers = {"core byte registers", 22,
    "acc E0, b F0, dph 83, dpl 82, p0 80, p1 90, p2 A0, p3 B0, pcon 87, psw D0, sbuf 99, scon 98, sp 81, "
    "t2con C8, tcon 88, th0 8C, th1 8D, th2 CD, tl0 8A, tl1 8B, tl2 CC, tmod 89"};
// The list has no name for D1, so PSW gives seven. The bit p and the byte register psw both have
// the number D0, which is allowed: the checks demand unique names, not unique addresses.
const NameGroup core_bits = {"core bits", 36,
    "cy D7, ac D6, f0 D5, rs1 D4, rs0 D3, ov D2, p D0, "                 // PSW
    "tf1 8F, tr1 8E, tf0 8D, tr0 8C, ie1 8B, it1 8A, ie0 89, it0 88, "   // TCON
    "sm0 9F, sm1 9E, sm2 9D, ren 9C, tb8 9B, rb8 9A, ti 99, ri 98, "     // SCON
    "es AC, et1 AB, ex1 AA, et0 A9, ex0 A8, "                            // IE / IEN0
    "rd B7, wr B6, t1 B5, t0 B4, int1 B3, int0 B2, txd B1, rxd B0"};    // P3
const NameGroup core_vectors = {"core interrupt vectors", 6,
    "reset 00, exti0 03, timer0 0B, exti1 13, timer1 1B, sint 23"};
const NameGroup timer2_names = {"timer 2 names of every set", 5,
    "exen2 CB BF BF, exf2 CE C7 C7, rcap2h CB E0 CB, rcap2l CA E0 CA, tf2 CF C6 C6"};
// Used by the 8032 set alone. Because it mixes bytes and bits it has no entry in group_kinds, so a
// name added here also needs its kind in EveryWordHasTheKindOfItsList.
const NameGroup intel_names = {"8031/8032 only", 13,
    "ie A8, ip B8, ea AF, "                                   // IE, IP, EA
    "cprl2 C8, ct2 C9, tr2 CA, tclk CC, rclk CD, "            // T2CON
    "ps BC, pt1 BB, px1 BA, pt0 B9, px0 B8"};                // IP
const NameGroup siemens_registers = {"80535/80537 byte registers", 19,
    "adcon D8, addat D9, dapr DA, ccen C1, ccl1 C2, cch1 C3, ccl2 C4, cch2 C5, ccl3 C6, cch3 C7, crcl CA, "
    "crch CB, ien0 A8, ien1 B8, ip0 A9, ip1 B9, ircon C0, p4 E8, p5 F8"};
// Some addresses carry two names, such as 93 for int6 and cc3. Both must be in the table with the
// same value.
const NameGroup siemens_bits = {"80535/80537 bits", 43,
    "eal AF, wdt AE, et2 AD, "                                                 // IEN0
    "swdt BE, ex6 BD, ex5 BC, ex4 BB, ex3 BA, ex2 B9, eadc B8, "               // IEN1
    "iex6 C5, iex5 C4, iex4 C3, iex3 C2, iex2 C1, iadc C0, "                   // IRCON
    "t2ps CF, i3fr CE, i2fr CD, t2r1 CC, t2r0 CB, t2cm CA, t2i1 C9, t2i0 C8, "  // T2CON
    "bd DF, clk DE, bsy DC, adm DB, mx2 DA, mx1 D9, mx0 D8, "                  // ADCON
    "t2 97, clkout 96, t2ex 95, int2 94, int6 93, int5 92, int4 91, int3 90, "  // P1
    "cc3 93, cc2 92, cc1 91, cc0 90"};                                         // P1
const NameGroup siemens_vectors = {"80535/80537 interrupt vectors", 8,
    "inttf2 2B, intexf2 2B, intadc 43, ix2 4B, ix3 53, ix4 5B, ix5 63, ix6 6B"};
// Some of these are second names for addresses in the shared lists: adcon0 is D8 like adcon, s0con
// is 98 like scon. None of them has reg.n words, so none appears in bit_registers.
const NameGroup c537_registers = {"80537 only", 46,
    "adcon0 D8, adcon1 DC, arcon EF, cc4en C9, ccl4 CE, cch4 CF, cmen F6, cmsel F7, cml0 D2, cmh0 D3, "
    "cml1 D4, cmh1 D5, cml2 D6, cmh2 D7, cml3 E2, cmh3 E3, cml4 E4, cmh4 E5, cml5 E6, cmh5 E7, cml6 F2, "
    "cmh6 F3, cml7 F4, cmh7 F5, ctcon E1, ctrell DE, ctrelh DF, dpsel 92, ien2 9A, ircon1 D1, md0 E9, "
    "md1 EA, md2 EB, md3 EC, md4 ED, md5 EE, p6 FA, p7 DB, p8 DD, s0con 98, s0buf 99, s0rell AA, "
    "s1con 9B, s1buf 9C, s1rell 9D, wdtrel 86"};
// clang-format on

struct NameSet {
  const char* chip;
  // A function, so that the table is fetched when a test calls table() and not while name_sets is
  // being initialised.
  const SfrTable& (*table)();
  // Includes the dotted words. For the 8032 the lists give 22 + 36 + 6 + 5 + 13 = 82 names and the
  // 12 bit registers add 12 * 8 = 96, together 178.
  int word_count;
  std::set<std::string> bit_registers;  // the registers with names reg.0 to reg.7
  int column;                           // which address of a "name HEX HEX HEX" pair is this set's
  // Pointers, because the address of a group is also its key in group_kinds; a copy would not be
  // found there.
  std::vector<const NameGroup*> groups;
};

// clang-format off
const NameSet name_sets[] = {
    {"8032", sfr_table_8032, 178, {"acc", "b", "ie", "ip", "p0", "p1", "p2", "p3", "psw", "scon", "t2con", "tcon"},
     0, {&core_registers, &core_bits, &core_vectors, &timer2_names, &intel_names}},
    {"80535", sfr_table_80535, 267,
     {"acc", "adcon", "b", "ien0", "ien1", "ircon", "p0", "p1", "p2", "p3", "p4", "p5", "psw", "scon", "t2con", "tcon"},
     1, {&core_registers, &core_bits, &core_vectors, &timer2_names, &siemens_registers, &siemens_bits,
         &siemens_vectors}},
    {"80537", sfr_table_80537, 313,
     {"acc", "adcon", "b", "ien0", "ien1", "ircon", "p0", "p1", "p2", "p3", "p4", "p5", "psw", "scon", "t2con", "tcon"},
     2, {&core_registers, &core_bits, &core_vectors, &timer2_names, &siemens_registers, &siemens_bits,
         &siemens_vectors, &c537_registers}},
};
// clang-format on

// Names the parameter in test output.
void PrintTo(const NameSet& set, std::ostream* out) { *out << set.chip; }

// Lies outside the 0 to 255 range of a table value, so it cannot be confused with a real address
// such as reset at 00.
constexpr int ABSENT = -1;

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
  // A wrong count ends the test here, because the loops below use it as their bound.
  ASSERT_EQ(sfr.word_count, GetParam().word_count);
  // Strictly less also rules out a word that occurs twice. A dot sorts before digits and letters,
  // so acc comes directly before acc.0.
  for (int i = 1; i < sfr.word_count; ++i)
    EXPECT_LT(std::strcmp(sfr.words[i - 1], sfr.words[i]), 0) << sfr.words[i - 1] << " / " << sfr.words[i];

  // Recompute the ranges from the words and require the stored index to agree.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // A letter without words keeps these values, and the stored index must then hold the same -1
    // and 0.
    int first = -1, end = 0;
    for (int i = 0; i < sfr.word_count; ++i) {
      if (sfr.words[i][0] != letter) continue;
      if (first < 0) first = i;
      // An end of 0 means no word of this letter was seen yet; after that the next one must stand
      // at index end. With words at 4 and 5, end is 6, so a further word at 7 fails.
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
    // First letter in upper case, the rest as stored: acc gives Acc. For the one-letter word b the
    // tail is empty and mixed equals shouting.
    std::string mixed = shouting.substr(0, 1) + std::string(word + 1);
    for (const std::string& spelling : {std::string(word), shouting, mixed}) {
      std::uint8_t value = 0;
      ASSERT_EQ(sfr.lookup_value(spelling.c_str(), &value), 0) << spelling;
      EXPECT_EQ(value, sfr.values[i]) << spelling;
    }
  }
  // The misses include a bare prefix, bit numbers out of range or with two digits, a register
  // without bit names and stray blanks. Literals are split after some hex escapes because an
  // escape takes in all hex digits that follow, and the c of "cc" is one.
  for (const char* text : {"", "acc.8", "p0.", ".0", "acc.07", "dph.0", "accx", "acc ", " acc", "1acc", "_acc",
                           "\xe0"
                           "cc",
                           "a", "pppppppppppppppppppp",
                           // Only A-Z fold: these are "p0" and "acc.0" with the case bit taken off a digit and a dot.
                           "p\x10",
                           "acc\x0e"
                           "0"}) {
    // A mark that shows whether the failed call wrote through the pointer; a preset of 0 would
    // hide a stray write of 0.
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
    // One digit from 0 to 7, then the end of the word. dot[2] is read only once dot[1] has proved
    // to be a digit, so the check stays inside the string.
    ASSERT_TRUE(dot[1] >= '0' && dot[1] <= '7' && dot[2] == '\0') << sfr.words[i];
    std::uint8_t address = 0;
    ASSERT_EQ(sfr.lookup_value(name.c_str(), &address), 0) << name;
    // In the 8051 family a bit-addressable register lies at a multiple of 8, and a bit's address
    // is that base plus its number: psw is D0, so psw.7 must be D7.
    EXPECT_EQ(address % 8, 0) << name;
    EXPECT_EQ(sfr.values[i], address + (dot[1] - '0')) << sfr.words[i];
  }
  EXPECT_EQ(registers, GetParam().bit_registers);
  // The set comparison alone would accept a register with just some of its bits. As words are
  // unique and bit numbers end at 7, a total of 8 per register means that none is missing.
  EXPECT_EQ(bit_names, 8 * static_cast<int>(GetParam().bit_registers.size()));
}

// The whole table, word for word, against the lists: every listed name has
// its address, and the table holds no word the lists lack.
TEST_P(SfrTableTest, HoldsExactlyTheListedNamesAndAddresses) {
  const NameSet& set = GetParam();
  std::map<std::string, int> listed;
  for (const NameGroup* group : set.groups) {
    int names = 0;
    std::istringstream pairs(group->pairs);
    std::string pair;
    // Splits at commas; blanks around the fields vanish when >> reads them. "exen2 CB BF BF" gives
    // the name exen2 and three addresses.
    while (std::getline(pairs, pair, ',')) {
      std::istringstream fields(pair);
      std::string name, address;
      std::vector<int> addresses;
      fields >> name;
      while (fields >> address) addresses.push_back(std::stoi(address, nullptr, 16));
      ASSERT_FALSE(addresses.empty()) << group->what << ": " << pair;
      // A single address holds for whichever chip is tested. Otherwise column picks one, and at()
      // throws if the pair has too few addresses, where [] would read past the end.
      int value = addresses.size() == 1 ? addresses[0] : addresses.at(set.column);
      // emplace returns false for a name already present, which catches a name put into two lists
      // of the same chip.
      EXPECT_TRUE(listed.emplace(name, value).second) << name << " is listed twice";
      ++names;
    }
    EXPECT_EQ(names, group->size) << group->what;
  }
  for (const std::string& reg : set.bit_registers) {
    // Stops before listed[reg] below could insert a missing register with address 0 and derive
    // eight wrong bits from it.
    ASSERT_TRUE(listed.count(reg)) << reg;
    // Adds the dotted names, which the lists leave out: p1 at 90 gives p1.0 at 90 up to p1.7 at
    // 97.
    for (int n = 0; n < 8; ++n) listed[reg + "." + std::to_string(n)] = listed[reg] + n;
  }

  const SfrTable& sfr = table();
  std::map<std::string, int> held;
  for (int i = 0; i < sfr.word_count; ++i) held[sfr.words[i]] = sfr.values[i];
  // count is asked first because [] alone would insert 0 and hide the absence of a name whose
  // address is 0, such as reset.
  for (const auto& [name, value] : listed) EXPECT_EQ(held.count(name) ? held[name] : ABSENT, value) << name;
  for (const auto& entry : held) EXPECT_TRUE(listed.count(entry.first)) << entry.first << " is in no list";
  // Ties word_count to the lists, so that it cannot be adjusted to the table alone.
  EXPECT_EQ(static_cast<int>(listed.size()), set.word_count);
}

// Each list holds one kind of name, except the timer-2 names and the
// 8031/8032-only names, which mix byte registers and bits and are given
// name by name; every reg.n is a bit.
TEST_P(SfrTableTest, EveryWordHasTheKindOfItsList) {
  // clang-format off
  const std::map<const NameGroup*, SfrKind> group_kinds = {
      {&core_registers, SFR_BYTE},    {&core_bits, SFR_BIT},         {&core_vectors, SFR_VECTOR},
      {&siemens_registers, SFR_BYTE}, {&siemens_bits, SFR_BIT},      {&siemens_vectors, SFR_VECTOR},
      {&c537_registers, SFR_BYTE},
  };
  // clang-format on
  // clang-format off
  std::map<std::string, SfrKind> expected = {
      {"exen2", SFR_BIT}, {"exf2", SFR_BIT}, {"rcap2h", SFR_BYTE}, {"rcap2l", SFR_BYTE}, {"tf2", SFR_BIT},
      {"ie", SFR_BYTE},   {"ip", SFR_BYTE},  {"ea", SFR_BIT},      {"cprl2", SFR_BIT},  {"ct2", SFR_BIT},
      {"tr2", SFR_BIT},   {"tclk", SFR_BIT}, {"rclk", SFR_BIT},    {"ps", SFR_BIT},     {"pt1", SFR_BIT},
      {"px1", SFR_BIT},   {"pt0", SFR_BIT},  {"px0", SFR_BIT},
  };
  // clang-format on
  for (const NameGroup* group : GetParam().groups) {
    auto kind = group_kinds.find(group);
    // A group without an entry is a mixed list, and its names are already in expected.
    if (kind == group_kinds.end()) continue;
    std::istringstream pairs(group->pairs);
    std::string pair, name;
    while (std::getline(pairs, pair, ',')) {
      std::istringstream(pair) >> name;
      expected[name] = kind->second;
    }
  }
  const SfrTable& sfr = table();
  for (std::int16_t i = 0; i < sfr.word_count; ++i) {
    const char* word = sfr.words[i];
    bool dotted = std::strchr(word, '.') != nullptr;
    // Guards the [] below, which would otherwise create a kind for an unknown word and compare
    // against that.
    ASSERT_TRUE(dotted || expected.count(word)) << word;
    // expected holds the 8031/8032 names for the other chips too. This does not disturb the check,
    // because only words of the table are looked up.
    EXPECT_EQ(sfr_kind(sfr, i), dotted ? SFR_BIT : expected[word]) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(NameSets, SfrTableTest, ::testing::ValuesIn(name_sets),
                         [](const auto& info) { return std::string("chip_") + info.param.chip; });

struct ValueCase {
  const SfrTable& (*table)();
  const char* name;
  int expected;  // ABSENT when the set has no such name
};

// Repeats a sample of addresses and goes straight to lookup_value, so it depends neither on the
// list parser nor on column.
TEST(SfrTables, NamesHaveTheirChipsAddresses) {
  // clang-format off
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
  // clang-format on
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

// as31 knows the 8051/8052 names: every word it knows must have its address
// there too. Byte names go through ".db", bit names through "setb" (D2 bit).
TEST(SfrTables, IntelNamesAgreeWithAs31) {
  REQUIRE_PROGRAM("as31", "as31");
  const SfrTable& sfr = sfr_table_8032();
  std::string dir = make_temp_dir("korvax-sfr-as31");
  // Puts one word on each line after the .org line and runs as31 on the result. Both passes use
  // the same file names.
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

  // Line n + 2 holds word n; keep the words as31 does not call undefined.
  std::vector<int> known;
  for (int i : all)
    if ((first.output + first.errors).find("line " + std::to_string(i + 2) + ", Undefined") == std::string::npos)
      known.push_back(i);
  // Guards against a comparison of next to nothing: of the 178 words, as31 may leave at most 27
  // undefined.
  EXPECT_GT(known.size(), 150u) << first.output << first.errors;

  // The second pass leaves out the undefined words, so as31 must now succeed and its hex file can
  // be compared.
  RunResult second = assemble(known);
  ASSERT_EQ(second.status, 0) << second.output << second.errors;
  std::map<int, int> bytes = intel_hex_bytes(read_file(dir + "/names.hex"));
  // The source starts at .org 0 and its bytes follow without gaps, so a running address is enough
  // to pair words with bytes.
  int address = 0;
  for (int i : known) {
    // Must decide as assemble does. A dotted word takes two bytes, the opcode D2 and the bit
    // address, and other words take one: acc and acc.0 give E0, D2, E0. An undotted bit name such
    // as ea goes through .db as a plain number.
    bool bit = std::strchr(sfr.words[i], '.') != nullptr;
    if (bit) {
      EXPECT_EQ(bytes[address++], 0xD2) << sfr.words[i];
    }
    EXPECT_EQ(bytes[address++], sfr.values[i]) << sfr.words[i];
  }
}

}  // namespace
