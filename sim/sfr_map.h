// Every SFR address, SFR bit and interrupt vector the simulator acts on, named
// once, and the registers' values after reset by chip.
#pragma once
#include <cstddef>
#include <cstdint>

class SfrTable;

namespace sim {

// The chips the simulator models; each takes the assembler's name set of
// the same option (-8031, -8032, -80535, -80537).
enum class Chip : std::uint8_t { I8031, I8032, C80535, C80537 };

// ---- Byte registers ----
constexpr std::uint8_t P0 = 0x80, SP = 0x81, DPL = 0x82, DPH = 0x83, PCON = 0x87;
constexpr std::uint8_t TCON = 0x88, TMOD = 0x89, TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D;
constexpr std::uint8_t P1 = 0x90, SCON = 0x98, SBUF = 0x99, P2 = 0xA0, IE = 0xA8, P3 = 0xB0, IP = 0xB8;
constexpr std::uint8_t T2CON = 0xC8, RCAP2L = 0xCA, RCAP2H = 0xCB, TL2 = 0xCC, TH2 = 0xCD;
constexpr std::uint8_t PSW = 0xD0, ACC = 0xE0, B = 0xF0;

// ---- Bits within their registers ----
// PSW
constexpr std::uint8_t PSW_CY = 0x80, PSW_AC = 0x40, PSW_F0 = 0x20, PSW_RS = 0x18, PSW_OV = 0x04, PSW_P = 0x01;
constexpr int PSW_RS_SHIFT = 3;
// TCON
constexpr std::uint8_t TCON_TF1 = 0x80, TCON_TR1 = 0x40, TCON_TF0 = 0x20, TCON_TR0 = 0x10;
constexpr std::uint8_t TCON_IE1 = 0x08, TCON_IT1 = 0x04, TCON_IE0 = 0x02, TCON_IT0 = 0x01;
// TMOD: the low nibble is timer 0's, the high nibble timer 1's
constexpr std::uint8_t TMOD_GATE = 0x08, TMOD_CT = 0x04, TMOD_MODE = 0x03;
// SCON
constexpr std::uint8_t SCON_SM0 = 0x80, SCON_SM1 = 0x40, SCON_SM2 = 0x20, SCON_REN = 0x10;
constexpr std::uint8_t SCON_TB8 = 0x08, SCON_RB8 = 0x04, SCON_TI = 0x02, SCON_RI = 0x01;
// T2CON
constexpr std::uint8_t T2CON_TF2 = 0x80, T2CON_EXF2 = 0x40, T2CON_RCLK = 0x20, T2CON_TCLK = 0x10;
constexpr std::uint8_t T2CON_EXEN2 = 0x08, T2CON_TR2 = 0x04, T2CON_CT2 = 0x02, T2CON_CPRL2 = 0x01;
// IE and IP: one bit per source, in the order of the sources below; EA in IE
constexpr std::uint8_t IE_EA = 0x80;
// PCON
constexpr std::uint8_t PCON_SMOD = 0x80, PCON_PD = 0x02, PCON_IDL = 0x01;

// ---- Pins of port 3 and port 1 with a second function ----
constexpr int PIN_RXD = 0, PIN_TXD = 1, PIN_INT0 = 2, PIN_INT1 = 3, PIN_T0 = 4, PIN_T1 = 5;  // port 3
constexpr int PIN_T2 = 0, PIN_T2EX = 1;                                                      // port 1

// ---- Interrupt sources in their order of polling within a level ----
enum InterruptSource : std::uint8_t { SOURCE_IE0, SOURCE_TF0, SOURCE_IE1, SOURCE_TF1, SOURCE_SERIAL, SOURCE_TIMER2 };
constexpr std::size_t INTERRUPT_SOURCE_COUNT = 6;
// The vector of each source, by InterruptSource.
constexpr std::uint16_t interrupt_vectors[INTERRUPT_SOURCE_COUNT] = {0x03, 0x0B, 0x13, 0x1B, 0x23, 0x2B};

// Internal RAM of the chip: 128 bytes on the 8031, 256 on the others.
[[nodiscard]] std::size_t internal_ram_size(Chip chip);
// Whether the chip has the 8052's timer 2 (only the 8032 here; the Siemens
// parts' timer 2 is another unit, kept as plain registers).
[[nodiscard]] bool has_timer2(Chip chip);

// One register's value after reset.
struct ResetValue {
  std::uint8_t address;
  std::uint8_t value;
};
// The registers that do not reset to 00h on `chip`; `count` receives the row count.
[[nodiscard]] const ResetValue* reset_values(Chip chip, std::size_t* count);

// The chip named by the assembler's option word ("-8031" ...), false when none.
[[nodiscard]] bool chip_of_option(const char* option, Chip* chip);
// The option word of `chip`, as the assembler takes it.
[[nodiscard]] const char* chip_option(Chip chip);
// The assembler's SFR, bit and vector names of `chip`.
[[nodiscard]] const SfrTable& name_set(Chip chip);

}  // namespace sim
