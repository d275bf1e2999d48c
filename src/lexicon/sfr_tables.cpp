#include "lexicon/sfr_tables.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

struct SfrRow {
  const char* name;
  std::uint8_t value;
};

// The three name sets; also the column of a SharedRow.
enum Chip : std::size_t { CHIP_8032, CHIP_80535, CHIP_80537 };

// A name that every set has, with an address per set.
struct SharedRow {
  const char* name;
  SfrKind kind;
  std::uint8_t value[3];  // by Chip
};

// ---- Every chip ----

// clang-format off
constexpr SfrRow core_registers[] = {
    {"acc", 0xE0},   {"b", 0xF0},    {"dph", 0x83},  {"dpl", 0x82},   // accumulator, B, data pointer
    {"p0", 0x80},    {"p1", 0x90},   {"p2", 0xA0},   {"p3", 0xB0},    // ports
    {"pcon", 0x87},  {"psw", 0xD0},  {"sbuf", 0x99}, {"scon", 0x98},  // power, status, serial port
    {"sp", 0x81},    {"t2con", 0xC8}, {"tcon", 0x88}, {"tmod", 0x89}, // stack, timer control
    {"th0", 0x8C},   {"th1", 0x8D},  {"th2", 0xCD},                   // timer high bytes
    {"tl0", 0x8A},   {"tl1", 0x8B},  {"tl2", 0xCC},                   // timer low bytes
};
// clang-format on

// clang-format off
constexpr SfrRow core_bits[] = {
    {"cy", 0xD7},   {"ac", 0xD6},   {"f0", 0xD5},   {"rs1", 0xD4},  // PSW
    {"rs0", 0xD3},  {"ov", 0xD2},   {"p", 0xD0},                    // PSW
    {"tf1", 0x8F},  {"tr1", 0x8E},  {"tf0", 0x8D},  {"tr0", 0x8C},  // TCON
    {"ie1", 0x8B},  {"it1", 0x8A},  {"ie0", 0x89},  {"it0", 0x88},  // TCON
    {"sm0", 0x9F},  {"sm1", 0x9E},  {"sm2", 0x9D},  {"ren", 0x9C},  // SCON
    {"tb8", 0x9B},  {"rb8", 0x9A},  {"ti", 0x99},   {"ri", 0x98},   // SCON
    {"es", 0xAC},   {"et1", 0xAB},  {"ex1", 0xAA},  {"et0", 0xA9},  // IE / IEN0
    {"ex0", 0xA8},                                                  // IE / IEN0
    {"rd", 0xB7},   {"wr", 0xB6},   {"t1", 0xB5},   {"t0", 0xB4},   // P3
    {"int1", 0xB3}, {"int0", 0xB2}, {"txd", 0xB1},  {"rxd", 0xB0},  // P3
};
// clang-format on

// clang-format off
constexpr SfrRow core_vectors[] = {
    {"reset", 0x00},  {"exti0", 0x03}, {"timer0", 0x0B},  // reset, external 0, timer 0
    {"exti1", 0x13},  {"timer1", 0x1B}, {"sint", 0x23},   // external 1, timer 1, serial
};
// clang-format on

// Timer 2 sits at other addresses on the Siemens parts; the 80535 set gives
// both reload bytes the address of acc.
// clang-format off
constexpr SharedRow shared_rows[] = {
    //                     8032  80535 80537
    {"exen2",  SFR_BIT,  {0xCB, 0xBF, 0xBF}},
    {"exf2",   SFR_BIT,  {0xCE, 0xC7, 0xC7}},
    {"rcap2h", SFR_BYTE, {0xCB, 0xE0, 0xCB}},
    {"rcap2l", SFR_BYTE, {0xCA, 0xE0, 0xCA}},
    {"tf2",    SFR_BIT,  {0xCF, 0xC6, 0xC6}},
};
// clang-format on

// ---- 8031/8032 ----

constexpr SfrRow only_8032_registers[] = {
    {"ie", 0xA8},
    {"ip", 0xB8},
};

// clang-format off
constexpr SfrRow only_8032_bits[] = {
    {"ea", 0xAF},                                                                  // IE
    {"cprl2", 0xC8}, {"ct2", 0xC9}, {"tr2", 0xCA}, {"tclk", 0xCC}, {"rclk", 0xCD}, // T2CON
    {"ps", 0xBC},   {"pt1", 0xBB},  {"px1", 0xBA}, {"pt0", 0xB9},  {"px0", 0xB8},  // IP
};
// clang-format on

constexpr const char* bit_registers_8032[] = {
    "acc", "b", "ie", "ip", "p0", "p1", "p2", "p3", "psw", "scon", "t2con", "tcon",
};

// ---- 80535 and 80537 ----

// clang-format off
constexpr SfrRow siemens_registers[] = {
    {"adcon", 0xD8}, {"addat", 0xD9}, {"dapr", 0xDA},                  // A/D converter
    {"ccen", 0xC1},  {"ccl1", 0xC2},  {"cch1", 0xC3}, {"ccl2", 0xC4},  // compare/capture
    {"cch2", 0xC5},  {"ccl3", 0xC6},  {"cch3", 0xC7},                  // compare/capture
    {"crcl", 0xCA},  {"crch", 0xCB},                                   // compare/reload
    {"ien0", 0xA8},  {"ien1", 0xB8},  {"ip0", 0xA9},  {"ip1", 0xB9},   // interrupts
    {"ircon", 0xC0},                                                   // interrupt requests
    {"p4", 0xE8},    {"p5", 0xF8},                                     // ports
};
// clang-format on

// clang-format off
constexpr SfrRow siemens_bits[] = {
    {"eal", 0xAF},  {"wdt", 0xAE},  {"et2", 0xAD},                                   // IEN0
    {"swdt", 0xBE}, {"ex6", 0xBD},  {"ex5", 0xBC},  {"ex4", 0xBB},                   // IEN1
    {"ex3", 0xBA},  {"ex2", 0xB9},  {"eadc", 0xB8},                                  // IEN1
    {"iex6", 0xC5}, {"iex5", 0xC4}, {"iex4", 0xC3}, {"iex3", 0xC2},                  // IRCON
    {"iex2", 0xC1}, {"iadc", 0xC0},                                                  // IRCON
    {"t2ps", 0xCF}, {"i3fr", 0xCE}, {"i2fr", 0xCD}, {"t2r1", 0xCC},                  // T2CON
    {"t2r0", 0xCB}, {"t2cm", 0xCA}, {"t2i1", 0xC9}, {"t2i0", 0xC8},                  // T2CON
    {"bd", 0xDF},   {"clk", 0xDE},  {"bsy", 0xDC},  {"adm", 0xDB},                   // ADCON
    {"mx2", 0xDA},  {"mx1", 0xD9},  {"mx0", 0xD8},                                   // ADCON
    {"t2", 0x97},   {"clkout", 0x96}, {"t2ex", 0x95}, {"int2", 0x94},                // P1
    {"int6", 0x93}, {"int5", 0x92}, {"int4", 0x91}, {"int3", 0x90},                  // P1
    {"cc3", 0x93},  {"cc2", 0x92},  {"cc1", 0x91},  {"cc0", 0x90},                   // P1
};
// clang-format on

// clang-format off
constexpr SfrRow siemens_vectors[] = {
    {"inttf2", 0x2B}, {"intexf2", 0x2B}, {"intadc", 0x43},  // timer 2, A/D converter
    {"ix2", 0x4B},    {"ix3", 0x53},     {"ix4", 0x5B},     // external 2-4
    {"ix5", 0x63},    {"ix6", 0x6B},                        // external 5-6
};
// clang-format on

// clang-format off
constexpr const char* bit_registers_siemens[] = {
    "acc", "adcon", "b", "ien0", "ien1", "ircon", "p0", "p1",
    "p2",  "p3",    "p4", "p5",  "psw",  "scon",  "t2con", "tcon",
};
// clang-format on

// ---- 80537 ----

// clang-format off
constexpr SfrRow only_80537[] = {
    {"adcon0", 0xD8}, {"adcon1", 0xDC}, {"arcon", 0xEF},                    // A/D, arithmetic unit
    {"cc4en", 0xC9},  {"ccl4", 0xCE},   {"cch4", 0xCF},                     // compare/capture 4
    {"cmen", 0xF6},   {"cmsel", 0xF7},                                      // compare enable, select
    {"cml0", 0xD2},   {"cmh0", 0xD3},   {"cml1", 0xD4},   {"cmh1", 0xD5},   // compare registers
    {"cml2", 0xD6},   {"cmh2", 0xD7},   {"cml3", 0xE2},   {"cmh3", 0xE3},   // compare registers
    {"cml4", 0xE4},   {"cmh4", 0xE5},   {"cml5", 0xE6},   {"cmh5", 0xE7},   // compare registers
    {"cml6", 0xF2},   {"cmh6", 0xF3},   {"cml7", 0xF4},   {"cmh7", 0xF5},   // compare registers
    {"ctcon", 0xE1},  {"ctrell", 0xDE}, {"ctrelh", 0xDF},                   // compare timer
    {"dpsel", 0x92},  {"ien2", 0x9A},   {"ircon1", 0xD1},                   // pointer select, interrupts
    {"md0", 0xE9},    {"md1", 0xEA},    {"md2", 0xEB},    {"md3", 0xEC},    // multiply/divide unit
    {"md4", 0xED},    {"md5", 0xEE},                                        // multiply/divide unit
    {"p6", 0xFA},     {"p7", 0xDB},     {"p8", 0xDD},                       // ports
    {"s0con", 0x98},  {"s0buf", 0x99},  {"s0rell", 0xAA},                   // serial channel 0
    {"s1con", 0x9B},  {"s1buf", 0x9C},  {"s1rell", 0x9D},                   // serial channel 1
    {"wdtrel", 0x86},                                                       // watchdog reload
};
// clang-format on

// ---- Generated bit names ----

constexpr std::size_t BITS_PER_REGISTER = 8;
constexpr std::size_t BIT_NAME_SIZE = 8;  // "t2con.7" and its terminator

// The texts register.0 to register.7 of each register of a list.
template <std::size_t N>
struct BitNames {
  char text[N][BITS_PER_REGISTER][BIT_NAME_SIZE];
};

template <std::size_t N>
constexpr BitNames<N> make_bit_names(const char* const (&registers)[N]) {
  BitNames<N> names{};
  for (std::size_t r = 0; r < N; ++r) {
    for (std::size_t bit = 0; bit < BITS_PER_REGISTER; ++bit) {
      char* out = names.text[r][bit];
      std::size_t length = 0;
      for (const char* c = registers[r]; *c; ++c) out[length++] = *c;
      out[length++] = '.';
      out[length++] = static_cast<char>('0' + bit);
      out[length] = '\0';
    }
  }
  return names;
}

constexpr BitNames<std::size(bit_registers_8032)> bit_names_8032 = make_bit_names(bit_registers_8032);
constexpr BitNames<std::size(bit_registers_siemens)> bit_names_siemens = make_bit_names(bit_registers_siemens);

// ---- Assembly of one name set ----

constexpr bool text_equal(const char* a, const char* b) { return !text_less(a, b) && !text_less(b, a); }

// The words and values of one set, gathered from the groups above and then
// sorted; N must be exactly the number of words.
template <std::size_t N>
struct SfrList {
  const char* words[N]{};
  std::uint8_t values[N]{};
  SfrKind kinds[N]{};
  std::size_t count = 0;

  constexpr void add(const char* name, std::uint8_t value, SfrKind kind) {
    words[count] = name;
    values[count] = value;
    kinds[count] = kind;
    ++count;
  }
  template <std::size_t M>
  constexpr void add(const SfrRow (&rows)[M], SfrKind kind) {
    for (const SfrRow& row : rows) add(row.name, row.value, kind);
  }
  template <std::size_t M>
  constexpr void add(const SharedRow (&rows)[M], Chip chip) {
    for (const SharedRow& row : rows) add(row.name, row.value[chip], row.kind);
  }
  // The register must already be in the list: the search runs off the filled
  // part, and so stops the compilation, when it is not.
  constexpr std::uint8_t value_of(const char* name) const {
    std::size_t i = 0;
    while (!text_equal(words[i], name)) ++i;
    return values[i];
  }
  template <std::size_t M>
  constexpr void add_bits(const char* const (&registers)[M], const BitNames<M>& names) {
    for (std::size_t r = 0; r < M; ++r) {
      std::uint8_t address = value_of(registers[r]);
      for (std::size_t bit = 0; bit < BITS_PER_REGISTER; ++bit)
        add(names.text[r][bit], static_cast<std::uint8_t>(address + bit), SFR_BIT);
    }
  }
  // Insertion sort by character code, carrying each value and kind with its
  // word.
  constexpr void sort() {
    for (std::size_t i = 1; i < count; ++i) {
      const char* word = words[i];
      std::uint8_t value = values[i];
      SfrKind kind = kinds[i];
      std::size_t j = i;
      for (; j > 0 && text_less(word, words[j - 1]); --j) {
        words[j] = words[j - 1];
        values[j] = values[j - 1];
        kinds[j] = kinds[j - 1];
      }
      words[j] = word;
      values[j] = value;
      kinds[j] = kind;
    }
  }
};

template <std::size_t N>
constexpr SfrList<N> make_list(Chip chip) {
  SfrList<N> list;
  list.add(core_registers, SFR_BYTE);
  list.add(core_bits, SFR_BIT);
  list.add(core_vectors, SFR_VECTOR);
  list.add(shared_rows, chip);
  if (chip == CHIP_8032) {
    list.add(only_8032_registers, SFR_BYTE);
    list.add(only_8032_bits, SFR_BIT);
    list.add_bits(bit_registers_8032, bit_names_8032);
  } else {
    list.add(siemens_registers, SFR_BYTE);
    list.add(siemens_bits, SFR_BIT);
    list.add(siemens_vectors, SFR_VECTOR);
    if (chip == CHIP_80537) list.add(only_80537, SFR_BYTE);
    list.add_bits(bit_registers_siemens, bit_names_siemens);
  }
  list.sort();
  return list;
}

// reg.n is the register's address plus n, so each register must start a
// block of eight addresses.
template <std::size_t N, std::size_t M>
constexpr bool on_bit_boundaries(const SfrList<N>& list, const char* const (&registers)[M]) {
  for (const char* name : registers)
    if (list.value_of(name) % BITS_PER_REGISTER != 0) return false;
  return true;
}

// Every slot filled, and the words as the keyword lookup needs them.
template <std::size_t N>
constexpr bool well_formed(const SfrList<N>& list) {
  return list.count == N && fits_the_lookup(list.words);
}

constexpr std::int16_t WORDS_8032 = 178;
constexpr std::int16_t WORDS_80535 = 267;
constexpr std::int16_t WORDS_80537 = 313;

constexpr auto list_8032 = make_list<WORDS_8032>(CHIP_8032);
constexpr auto list_80535 = make_list<WORDS_80535>(CHIP_80535);
constexpr auto list_80537 = make_list<WORDS_80537>(CHIP_80537);
static_assert(well_formed(list_8032) && on_bit_boundaries(list_8032, bit_registers_8032));
static_assert(well_formed(list_80535) && on_bit_boundaries(list_80535, bit_registers_siemens));
static_assert(well_formed(list_80537) && on_bit_boundaries(list_80537, bit_registers_siemens));

constexpr LetterIndex letters_8032 = build_letter_index(list_8032.words);
constexpr LetterIndex letters_80535 = build_letter_index(list_80535.words);
constexpr LetterIndex letters_80537 = build_letter_index(list_80537.words);
constexpr KeywordHash hash_8032(list_8032.words);
constexpr KeywordHash hash_80535(list_80535.words);
constexpr KeywordHash hash_80537(list_80537.words);

constexpr SfrTable table_8032(WORDS_8032, letters_8032.data(), list_8032.words, hash_8032.slots(), list_8032.values);
constexpr SfrTable table_80535(WORDS_80535, letters_80535.data(), list_80535.words, hash_80535.slots(),
                               list_80535.values);
constexpr SfrTable table_80537(WORDS_80537, letters_80537.data(), list_80537.words, hash_80537.slots(),
                               list_80537.values);

}  // namespace

int SfrTable::lookup_value(const char* name, std::uint8_t* value) const {
  return lookup_value(name, std::strlen(name), value);
}

int SfrTable::lookup_value(const char* name, std::size_t length, std::uint8_t* value) const {
  std::int16_t position = lookup(name, length);
  if (position < 0) return -1;
  *value = values[position];
  return 0;
}

SfrKind sfr_kind(const SfrTable& table, std::int16_t position) {
  auto index = static_cast<std::size_t>(position);
  if (&table == &table_80535) return list_80535.kinds[index];
  if (&table == &table_80537) return list_80537.kinds[index];
  return list_8032.kinds[index];
}

const SfrTable& sfr_table_8032() { return table_8032; }
const SfrTable& sfr_table_80535() { return table_80535; }
const SfrTable& sfr_table_80537() { return table_80537; }
