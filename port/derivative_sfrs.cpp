#include "port/derivative_sfrs.h"

#include <cstring>
#include <iterator>

#include "lexicon/keyword_table.h"
#include "lexicon/text_helpers.h"

namespace {

constexpr std::int16_t __ = NOT_ON_CHIP;

constexpr const char* derivative_names[] = {"AT89S52", "AT89S8253", "DS89C4x0", "P89V51"};
static_assert(std::size(derivative_names) == DERIVATIVE_COUNT);

// From the data sheets' SFR maps. Only names that the 8031/8032 set lacks;
// grouped by what they do, sorted at the end of the file's check.
// clang-format off
constexpr DerivativeRow rows[] = {
    //  name        AT89S52 AT89S8253 DS89C4x0 P89V51
    {"acon",      {  __,     __,       0x9D,    __  }},  // address control
    {"auxr",      {  0x8E,   0x8E,     __,      0x8E}},  // auxiliary
    {"auxr1",     {  0xA2,   __,       __,      0xA2}},  // data pointer select
    {"ccap0h",    {  __,     __,       __,      0xFA}},  // PCA capture/compare
    {"ccap0l",    {  __,     __,       __,      0xEA}},
    {"ccap1h",    {  __,     __,       __,      0xFB}},
    {"ccap1l",    {  __,     __,       __,      0xEB}},
    {"ccap2h",    {  __,     __,       __,      0xFC}},
    {"ccap2l",    {  __,     __,       __,      0xEC}},
    {"ccap3h",    {  __,     __,       __,      0xFD}},
    {"ccap3l",    {  __,     __,       __,      0xED}},
    {"ccap4h",    {  __,     __,       __,      0xFE}},
    {"ccap4l",    {  __,     __,       __,      0xEE}},
    {"ccapm0",    {  __,     __,       __,      0xDA}},
    {"ccapm1",    {  __,     __,       __,      0xDB}},
    {"ccapm2",    {  __,     __,       __,      0xDC}},
    {"ccapm3",    {  __,     __,       __,      0xDD}},
    {"ccapm4",    {  __,     __,       __,      0xDE}},
    {"ccon",      {  __,     __,       __,      0xD8}},  // PCA control
    {"ch",        {  __,     __,       __,      0xF9}},  // PCA counter
    {"ckcon",     {  __,     __,       0x8E,    __  }},  // clock control
    {"ckmod",     {  __,     __,       0x96,    __  }},  // clock mode
    {"cl",        {  __,     __,       __,      0xE9}},
    {"clkreg",    {  __,     0x8F,     __,      __  }},  // clock register
    {"cmod",      {  __,     __,       __,      0xD9}},  // PCA mode
    {"dp0h",      {  0x83,   0x83,     __,      __  }},  // data pointer 0
    {"dp0l",      {  0x82,   0x82,     __,      __  }},
    {"dp1h",      {  0x85,   0x85,     __,      __  }},  // data pointer 1
    {"dp1l",      {  0x84,   0x84,     __,      __  }},
    {"dph1",      {  __,     __,       0x85,    __  }},
    {"dpl1",      {  __,     __,       0x84,    __  }},
    {"dps",       {  __,     __,       0x86,    __  }},  // data pointer select
    {"eecon",     {  __,     0x96,     __,      __  }},  // data EEPROM control
    {"eie",       {  __,     __,       0xE8,    __  }},  // extended interrupt enable
    {"eip0",      {  __,     __,       0xF8,    __  }},  // extended interrupt priority
    {"eip1",      {  __,     __,       0xF1,    __  }},
    {"et2",       {  0xAD,   0xAD,     0xAD,    0xAD}},  // bit: timer 2 interrupt enable
    {"exif",      {  __,     __,       0x91,    __  }},  // extended interrupt flags
    {"fcf",       {  __,     __,       __,      0xB1}},  // flash configuration
    {"fcntl",     {  __,     __,       0xD5,    __  }},  // flash control
    {"fdata",     {  __,     __,       0xD6,    __  }},  // flash data
    {"fst",       {  __,     __,       __,      0xB6}},  // flash status
    {"ien1",      {  __,     __,       __,      0xE8}},  // interrupt enable 1
    {"ip0h",      {  __,     __,       __,      0xB7}},  // interrupt priority high
    {"ip1",       {  __,     __,       0xB1,    0xF8}},  // interrupt priority 1
    {"ip1h",      {  __,     __,       __,      0xF7}},
    {"iph",       {  __,     0xB7,     __,      __  }},  // interrupt priority high
    {"mcon",      {  __,     __,       0xC6,    __  }},  // memory control
    {"pmr",       {  __,     __,       0xC4,    __  }},  // power management
    {"pt2",       {  0xBD,   0xBD,     0xBD,    0xBD}},  // bit: timer 2 interrupt priority
    {"romsize",   {  __,     __,       0xC2,    __  }},  // program memory size
    {"saddr",     {  __,     0xA9,     __,      0xA9}},  // serial slave address
    {"saddr0",    {  __,     __,       0xA9,    __  }},
    {"saddr1",    {  __,     __,       0xAA,    __  }},
    {"saden",     {  __,     0xB9,     __,      0xB9}},  // serial address enable
    {"saden0",    {  __,     __,       0xB9,    __  }},
    {"saden1",    {  __,     __,       0xBA,    __  }},
    {"sbuf1",     {  __,     __,       0xC1,    __  }},  // second serial port
    {"scon1",     {  __,     __,       0xC0,    __  }},
    {"spcr",      {  __,     0xD5,     __,      0xD5}},  // SPI control
    {"spdat",     {  __,     __,       __,      0x86}},  // SPI data
    {"spdr",      {  __,     0x86,     __,      __  }},
    {"spsr",      {  __,     0xAA,     __,      0xAA}},  // SPI status
    {"status",    {  __,     __,       0xC5,    __  }},  // status
    {"t2mod",     {  0xC9,   0xC9,     0xC9,    0xC9}},  // timer 2 mode
    {"ta",        {  __,     __,       0xC7,    __  }},  // timed access
    {"wdcon",     {  __,     __,       0xD8,    __  }},  // watchdog control
    {"wdtc",      {  __,     __,       __,      0xC0}},  // watchdog control
    {"wdtcon",    {  __,     0xA7,     __,      __  }},  // watchdog control
    {"wdtrst",    {  0xA6,   __,       __,      __  }},  // watchdog reset
};
// clang-format on

constexpr bool rows_ascending() {
  for (std::size_t i = 1; i < std::size(rows); ++i)
    if (!text_less(rows[i - 1].name, rows[i].name)) return false;
  return true;
}
static_assert(rows_ascending(), "rows must stay in ascending order for the lookup");

bool equal_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (lower_ascii(*a) != *b) return false;
  }
  return *a == *b;
}

}  // namespace

const char* derivative_name(int derivative) {
  return derivative >= 0 && derivative < DERIVATIVE_COUNT ? derivative_names[derivative] : "";
}

int find_derivative(const char* word) {
  for (int d = 0; d < DERIVATIVE_COUNT; ++d) {
    const char* name = derivative_names[d];
    std::size_t i = 0;
    for (; word[i] && name[i]; ++i) {
      if (lower_ascii(word[i]) != lower_ascii(name[i])) break;
    }
    if (!word[i] && !name[i]) return d;
  }
  return DERIVATIVE_NONE;
}

int derivative_address(const char* name, int derivative) {
  if (derivative < 0 || derivative >= DERIVATIVE_COUNT) return NOT_ON_CHIP;
  for (const DerivativeRow& row : rows)
    if (equal_ignoring_case(name, row.name)) return row.address[derivative];
  return NOT_ON_CHIP;
}

std::size_t derivative_row_count() { return std::size(rows); }
const DerivativeRow& derivative_row(std::size_t i) { return rows[i]; }
