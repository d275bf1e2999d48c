// The derivatives' table: names korvax's chip sets lack, each on at least one
// derivative at an SFR address, found in any case, and read from the data
// sheets a second time for the registers the corpus does not use.
#include <gtest/gtest.h>

#include <string>

#include "lexicon/sfr_tables.h"
#include "port/derivative_sfrs.h"

namespace {

TEST(DerivativeSfrs, RowsAreSfrAddressesThe8032SetLacks) {
  ASSERT_GT(derivative_row_count(), 0u);
  for (std::size_t i = 0; i < derivative_row_count(); ++i) {
    const DerivativeRow& row = derivative_row(i);
    SCOPED_TRACE(row.name);
    std::uint8_t value = 0;
    EXPECT_NE(sfr_table_8032().lookup_value(row.name, &value), 0);
    int on = 0;
    for (int d = 0; d < DERIVATIVE_COUNT; ++d) {
      if (row.address[d] == NOT_ON_CHIP) continue;
      ++on;
      EXPECT_GE(row.address[d], 0x80);
      EXPECT_LE(row.address[d], 0xFF);
      EXPECT_EQ(derivative_address(row.name, d), row.address[d]);
    }
    EXPECT_GT(on, 0);
  }
}

struct Known {
  const char* name;
  int derivative;
  int address;
};

TEST(DerivativeSfrs, AddressesFromTheDataSheets) {
  // clang-format off
  const Known known[] = {
      {"WDTRST", DERIVATIVE_AT89S52, 0xA6},  {"AUXR1", DERIVATIVE_AT89S52, 0xA2},
      {"DP1L", DERIVATIVE_AT89S52, 0x84},    {"SPDR", DERIVATIVE_AT89S8253, 0x86},
      {"SPSR", DERIVATIVE_AT89S8253, 0xAA},  {"CLKREG", DERIVATIVE_AT89S8253, 0x8F},
      {"DPS", DERIVATIVE_DS89C4X0, 0x86},    {"WDCON", DERIVATIVE_DS89C4X0, 0xD8},
      {"EIE", DERIVATIVE_DS89C4X0, 0xE8},    {"CMOD", DERIVATIVE_P89V51, 0xD9},
      {"CCAPM0", DERIVATIVE_P89V51, 0xDA},   {"WDTC", DERIVATIVE_P89V51, 0xC0},
      {"WDTRST", DERIVATIVE_AT89C51RC, 0xA6}, {"SADEN", DERIVATIVE_AT89C51RC, 0xB9},
      {"WMCON", DERIVATIVE_AT89S53, 0x96},   {"SPCR", DERIVATIVE_AT89S53, 0xD5},
      {"P4", DERIVATIVE_MPC82G516, 0xE8},    {"ISPCR", DERIVATIVE_MPC82G516, 0xE7},
      {"CCAP5L", DERIVATIVE_MPC82G516, 0xEF}, {"XICON", DERIVATIVE_STC89, 0xC0},
      {"ISP_CONTR", DERIVATIVE_STC89, 0xE7}, {"PX3", DERIVATIVE_STC89, 0xC7},
      {"WMCON", DERIVATIVE_STC89, NOT_ON_CHIP}, {"P4", DERIVATIVE_AT89S52, NOT_ON_CHIP},
      {"EECON", DERIVATIVE_P89V51, NOT_ON_CHIP}, {"nonesuch", DERIVATIVE_AT89S52, NOT_ON_CHIP},
  };
  // clang-format on
  for (const Known& k : known) EXPECT_EQ(derivative_address(k.name, k.derivative), k.address) << k.name;
}

TEST(DerivativeSfrs, OptionWordsIgnoreCase) {
  EXPECT_EQ(find_derivative("at89s8253"), DERIVATIVE_AT89S8253);
  EXPECT_EQ(find_derivative("DS89C4X0"), DERIVATIVE_DS89C4X0);
  EXPECT_EQ(find_derivative("P89V51"), DERIVATIVE_P89V51);
  EXPECT_EQ(find_derivative("mpc82g516"), DERIVATIVE_MPC82G516);
  EXPECT_EQ(find_derivative("Stc89"), DERIVATIVE_STC89);
  EXPECT_EQ(find_derivative("P89V5"), DERIVATIVE_NONE);
  EXPECT_EQ(find_derivative(""), DERIVATIVE_NONE);
}

}  // namespace
