#include "port/derivative_sfrs.h"

#include <cstring>
#include <iterator>

#include "lexicon/keyword_table.h"
#include "lexicon/text_helpers.h"

namespace {

constexpr std::int16_t __ = NOT_ON_CHIP;

constexpr const char* derivative_names[] = {"AT89S52",   "AT89S8253", "DS89C4x0",  "P89V51",
                                             "AT89C51RC", "AT89S53",   "MPC82G516", "STC89"};
static_assert(std::size(derivative_names) == DERIVATIVE_COUNT);

// From the data sheets' SFR maps (Atmel AT89S52, AT89S8253, AT89C51RC and
// AT89S53; Dallas DS89C430/450; NXP P89V51RD2; STC's STC89C5xRC/RD+), and for
// the MPC82G516 from Megawin's register file REG_MPC82G516.H that goes with its
// data sheet. Only names that the 8031/8032 set lacks, in ascending order.
// clang-format off
constexpr DerivativeRow rows[] = {
    //  name      AT89S52 S8253 DS89C4x0 P89V51 C51RC S53  MPC82G516 STC89
    {"acon",     {__  , __  , 0x9D, __  , __  , __  , __  , __  }},  // address control
    {"adch",     {__  , __  , __  , __  , __  , __  , 0xC6, __  }},
    {"adcl",     {__  , __  , __  , __  , __  , __  , 0xBE, __  }},
    {"adctl",    {__  , __  , __  , __  , __  , __  , 0xC5, __  }},  // analog to digital converter
    {"auxie",    {__  , __  , __  , __  , __  , __  , 0xAD, __  }},  // auxiliary interrupt enable
    {"auxip",    {__  , __  , __  , __  , __  , __  , 0xAE, __  }},  // auxiliary interrupt priority
    {"auxiph",   {__  , __  , __  , __  , __  , __  , 0xAF, __  }},
    {"auxr",     {0x8E, 0x8E, __  , 0x8E, 0x8E, __  , 0x8E, 0x8E}},  // auxiliary
    {"auxr1",    {0xA2, __  , __  , 0xA2, 0xA2, __  , 0xA2, 0xA2}},  // data pointer select
    {"auxr2",    {__  , __  , __  , __  , __  , __  , 0xA6, __  }},  // auxiliary 2
    {"ccap0h",   {__  , __  , __  , 0xFA, __  , __  , 0xFA, __  }},  // PCA capture/compare
    {"ccap0l",   {__  , __  , __  , 0xEA, __  , __  , 0xEA, __  }},
    {"ccap1h",   {__  , __  , __  , 0xFB, __  , __  , 0xFB, __  }},
    {"ccap1l",   {__  , __  , __  , 0xEB, __  , __  , 0xEB, __  }},
    {"ccap2h",   {__  , __  , __  , 0xFC, __  , __  , 0xFC, __  }},
    {"ccap2l",   {__  , __  , __  , 0xEC, __  , __  , 0xEC, __  }},
    {"ccap3h",   {__  , __  , __  , 0xFD, __  , __  , 0xFD, __  }},
    {"ccap3l",   {__  , __  , __  , 0xED, __  , __  , 0xED, __  }},
    {"ccap4h",   {__  , __  , __  , 0xFE, __  , __  , 0xFE, __  }},
    {"ccap4l",   {__  , __  , __  , 0xEE, __  , __  , 0xEE, __  }},
    {"ccap5h",   {__  , __  , __  , __  , __  , __  , 0xFF, __  }},
    {"ccap5l",   {__  , __  , __  , __  , __  , __  , 0xEF, __  }},
    {"ccapm0",   {__  , __  , __  , 0xDA, __  , __  , 0xDA, __  }},
    {"ccapm1",   {__  , __  , __  , 0xDB, __  , __  , 0xDB, __  }},
    {"ccapm2",   {__  , __  , __  , 0xDC, __  , __  , 0xDC, __  }},
    {"ccapm3",   {__  , __  , __  , 0xDD, __  , __  , 0xDD, __  }},
    {"ccapm4",   {__  , __  , __  , 0xDE, __  , __  , 0xDE, __  }},
    {"ccapm5",   {__  , __  , __  , __  , __  , __  , 0xDF, __  }},
    {"ccf0",     {__  , __  , __  , __  , __  , __  , 0xD8, __  }},  // bits of CCON
    {"ccf1",     {__  , __  , __  , __  , __  , __  , 0xD9, __  }},
    {"ccf2",     {__  , __  , __  , __  , __  , __  , 0xDA, __  }},
    {"ccf3",     {__  , __  , __  , __  , __  , __  , 0xDB, __  }},
    {"ccf4",     {__  , __  , __  , __  , __  , __  , 0xDC, __  }},
    {"ccf5",     {__  , __  , __  , __  , __  , __  , 0xDD, __  }},
    {"ccon",     {__  , __  , __  , 0xD8, __  , __  , 0xD8, __  }},  // PCA control
    {"cf",       {__  , __  , __  , __  , __  , __  , 0xDF, __  }},
    {"ch",       {__  , __  , __  , 0xF9, __  , __  , 0xF9, __  }},  // PCA counter
    {"ckcon",    {__  , __  , 0x8E, __  , __  , __  , __  , __  }},  // clock control
    {"ckmod",    {__  , __  , 0x96, __  , __  , __  , __  , __  }},  // clock mode
    {"cl",       {__  , __  , __  , 0xE9, __  , __  , 0xE9, __  }},
    {"clkreg",   {__  , 0x8F, __  , __  , __  , __  , __  , __  }},  // clock register
    {"cmod",     {__  , __  , __  , 0xD9, __  , __  , 0xD9, __  }},  // PCA mode
    {"cr",       {__  , __  , __  , __  , __  , __  , 0xDE, __  }},
    {"dp0h",     {0x83, 0x83, __  , __  , __  , 0x83, __  , __  }},  // data pointer 0
    {"dp0l",     {0x82, 0x82, __  , __  , __  , 0x82, __  , __  }},
    {"dp1h",     {0x85, 0x85, __  , __  , __  , 0x85, __  , __  }},  // data pointer 1
    {"dp1l",     {0x84, 0x84, __  , __  , __  , 0x84, __  , __  }},
    {"dph1",     {__  , __  , 0x85, __  , __  , __  , __  , __  }},
    {"dpl1",     {__  , __  , 0x84, __  , __  , __  , __  , __  }},
    {"dps",      {__  , __  , 0x86, __  , __  , __  , __  , __  }},  // data pointer select
    {"eecon",    {__  , 0x96, __  , __  , __  , __  , __  , __  }},  // data EEPROM control
    {"eie",      {__  , __  , 0xE8, __  , __  , __  , __  , __  }},  // extended interrupt enable
    {"eip0",     {__  , __  , 0xF8, __  , __  , __  , __  , __  }},  // extended interrupt priority
    {"eip1",     {__  , __  , 0xF1, __  , __  , __  , __  , __  }},
    {"et2",      {0xAD, 0xAD, 0xAD, 0xAD, 0xAD, 0xAD, 0xAD, 0xAD}},  // bit: timer 2 interrupt enable
    {"evrcr",    {__  , __  , __  , __  , __  , __  , 0x97, __  }},  // voltage regulator
    {"ex2",      {__  , __  , __  , __  , __  , __  , 0xC2, 0xC2}},
    {"ex3",      {__  , __  , __  , __  , __  , __  , 0xC6, 0xC6}},
    {"exif",     {__  , __  , 0x91, __  , __  , __  , __  , __  }},  // extended interrupt flags
    {"fcf",      {__  , __  , __  , 0xB1, __  , __  , __  , __  }},  // flash configuration
    {"fcntl",    {__  , __  , 0xD5, __  , __  , __  , __  , __  }},  // flash control
    {"fdata",    {__  , __  , 0xD6, __  , __  , __  , __  , __  }},  // flash data
    {"fst",      {__  , __  , __  , 0xB6, __  , __  , __  , __  }},  // flash status
    {"ie2",      {__  , __  , __  , __  , __  , __  , 0xC1, 0xC1}},
    {"ie3",      {__  , __  , __  , __  , __  , __  , 0xC5, 0xC5}},
    {"ien1",     {__  , __  , __  , 0xE8, __  , __  , __  , __  }},  // interrupt enable 1
    {"ifadrh",   {__  , __  , __  , __  , __  , __  , 0xE3, __  }},
    {"ifadrl",   {__  , __  , __  , __  , __  , __  , 0xE4, __  }},
    {"ifd",      {__  , __  , __  , __  , __  , __  , 0xE2, __  }},
    {"ifmt",     {__  , __  , __  , __  , __  , __  , 0xE5, __  }},
    {"ip0h",     {__  , __  , __  , 0xB7, __  , __  , __  , __  }},  // interrupt priority high
    {"ip1",      {__  , __  , 0xB1, 0xF8, __  , __  , __  , __  }},  // interrupt priority 1
    {"ip1h",     {__  , __  , __  , 0xF7, __  , __  , __  , __  }},
    {"iph",      {__  , 0xB7, __  , __  , __  , __  , 0xB7, 0xB7}},  // interrupt priority high
    {"isp_addrh", {__  , __  , __  , __  , __  , __  , __  , 0xE3}},
    {"isp_addrl", {__  , __  , __  , __  , __  , __  , __  , 0xE4}},
    {"isp_cmd",  {__  , __  , __  , __  , __  , __  , __  , 0xE5}},
    {"isp_contr", {__  , __  , __  , __  , __  , __  , __  , 0xE7}},
    {"isp_data", {__  , __  , __  , __  , __  , __  , __  , 0xE2}},  // in-system programming
    {"isp_trig", {__  , __  , __  , __  , __  , __  , __  , 0xE6}},
    {"ispcr",    {__  , __  , __  , __  , __  , __  , 0xE7, __  }},  // in-system programming
    {"it2",      {__  , __  , __  , __  , __  , __  , 0xC0, 0xC0}},  // bits of XICON
    {"it3",      {__  , __  , __  , __  , __  , __  , 0xC4, 0xC4}},
    {"kbcon",    {__  , __  , __  , __  , __  , __  , 0xD6, __  }},  // keypad interrupt
    {"kbmask",   {__  , __  , __  , __  , __  , __  , 0xD7, __  }},
    {"kbpatn",   {__  , __  , __  , __  , __  , __  , 0xD5, __  }},
    {"mcon",     {__  , __  , 0xC6, __  , __  , __  , __  , __  }},  // memory control
    {"p0m0",     {__  , __  , __  , __  , __  , __  , 0x93, __  }},  // port modes
    {"p0m1",     {__  , __  , __  , __  , __  , __  , 0x94, __  }},
    {"p1m0",     {__  , __  , __  , __  , __  , __  , 0x91, __  }},
    {"p1m1",     {__  , __  , __  , __  , __  , __  , 0x92, __  }},
    {"p2m0",     {__  , __  , __  , __  , __  , __  , 0x95, __  }},
    {"p2m1",     {__  , __  , __  , __  , __  , __  , 0x96, __  }},
    {"p3m0",     {__  , __  , __  , __  , __  , __  , 0xB1, __  }},
    {"p3m1",     {__  , __  , __  , __  , __  , __  , 0xB2, __  }},
    {"p4",       {__  , __  , __  , __  , __  , __  , 0xE8, 0xE8}},  // port 4
    {"p4m0",     {__  , __  , __  , __  , __  , __  , 0xB3, __  }},
    {"p4m1",     {__  , __  , __  , __  , __  , __  , 0xB4, __  }},
    {"pcapwm0",  {__  , __  , __  , __  , __  , __  , 0xF2, __  }},  // PCA PWM modes
    {"pcapwm1",  {__  , __  , __  , __  , __  , __  , 0xF3, __  }},
    {"pcapwm2",  {__  , __  , __  , __  , __  , __  , 0xF4, __  }},
    {"pcapwm3",  {__  , __  , __  , __  , __  , __  , 0xF5, __  }},
    {"pcapwm4",  {__  , __  , __  , __  , __  , __  , 0xF6, __  }},
    {"pcapwm5",  {__  , __  , __  , __  , __  , __  , 0xF7, __  }},
    {"pcon2",    {__  , __  , __  , __  , __  , __  , 0xC7, __  }},  // power control 2
    {"pmr",      {__  , __  , 0xC4, __  , __  , __  , __  , __  }},  // power management
    {"pt2",      {0xBD, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD}},  // bit: timer 2 interrupt priority
    {"px2",      {__  , __  , __  , __  , __  , __  , 0xC3, 0xC3}},
    {"px3",      {__  , __  , __  , __  , __  , __  , 0xC7, 0xC7}},
    {"romsize",  {__  , __  , 0xC2, __  , __  , __  , __  , __  }},  // program memory size
    {"s2brt",    {__  , __  , __  , __  , __  , __  , 0xBA, __  }},
    {"s2buf",    {__  , __  , __  , __  , __  , __  , 0x9A, __  }},
    {"s2con",    {__  , __  , __  , __  , __  , __  , 0xAA, __  }},  // second serial port
    {"saddr",    {__  , 0xA9, __  , 0xA9, 0xA9, __  , 0xA9, __  }},  // serial slave address
    {"saddr0",   {__  , __  , 0xA9, __  , __  , __  , __  , __  }},
    {"saddr1",   {__  , __  , 0xAA, __  , __  , __  , __  , __  }},
    {"saden",    {__  , 0xB9, __  , 0xB9, 0xB9, __  , 0xB9, __  }},  // serial address enable
    {"saden0",   {__  , __  , 0xB9, __  , __  , __  , __  , __  }},
    {"saden1",   {__  , __  , 0xBA, __  , __  , __  , __  , __  }},
    {"sbuf1",    {__  , __  , 0xC1, __  , __  , __  , __  , __  }},  // second serial port
    {"scmd",     {__  , __  , __  , __  , __  , __  , 0xE6, __  }},
    {"scon1",    {__  , __  , 0xC0, __  , __  , __  , __  , __  }},
    {"spcr",     {__  , 0xD5, __  , 0xD5, __  , 0xD5, __  , __  }},  // SPI control
    {"spdat",    {__  , __  , __  , 0x86, __  , __  , __  , __  }},  // SPI data
    {"spdr",     {__  , 0x86, __  , __  , __  , 0x86, __  , __  }},
    {"spictl",   {__  , __  , __  , __  , __  , __  , 0x85, __  }},  // SPI
    {"spidat",   {__  , __  , __  , __  , __  , __  , 0x86, __  }},
    {"spistat",  {__  , __  , __  , __  , __  , __  , 0x84, __  }},
    {"spsr",     {__  , 0xAA, __  , 0xAA, __  , 0xAA, __  , __  }},  // SPI status
    {"status",   {__  , __  , 0xC5, __  , __  , __  , __  , __  }},  // status
    {"stretch",  {__  , __  , __  , __  , __  , __  , 0x8F, __  }},  // MOVX stretch
    {"t2mod",    {0xC9, 0xC9, 0xC9, 0xC9, 0xC9, 0xC9, 0xC9, 0xC9}},  // timer 2 mode
    {"ta",       {__  , __  , 0xC7, __  , __  , __  , __  , __  }},  // timed access
    {"wdcon",    {__  , __  , 0xD8, __  , __  , __  , __  , __  }},  // watchdog control
    {"wdt_contr", {__  , __  , __  , __  , __  , __  , __  , 0xE1}},  // watchdog control
    {"wdtc",     {__  , __  , __  , 0xC0, __  , __  , __  , __  }},  // watchdog control
    {"wdtcon",   {__  , 0xA7, __  , __  , __  , __  , __  , __  }},  // watchdog control
    {"wdtcr",    {__  , __  , __  , __  , __  , __  , 0xE1, __  }},  // watchdog control
    {"wdtrst",   {0xA6, __  , __  , __  , 0xA6, __  , __  , __  }},  // watchdog reset
    {"wmcon",    {__  , __  , __  , __  , __  , 0x96, __  , __  }},  // watchdog and memory control
    {"xicon",    {__  , __  , __  , __  , __  , __  , 0xC0, 0xC0}},  // external interrupts 2 and 3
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
