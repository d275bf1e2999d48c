// Registers and bits of common 8051 derivatives that korvax's chip sets lack,
// with each derivative's address: the values behind the equ lines that
// korvax-port writes at the top of a converted program.
#pragma once
#include <cstddef>
#include <cstdint>

enum Derivative : int {
  DERIVATIVE_AT89S52,
  DERIVATIVE_AT89S8253,
  DERIVATIVE_DS89C4X0,
  DERIVATIVE_P89V51,
  DERIVATIVE_AT89C51RC,
  DERIVATIVE_AT89S53,
  DERIVATIVE_MPC82G516,
  DERIVATIVE_STC89,
  DERIVATIVE_COUNT,
  DERIVATIVE_NONE = -1,
};

constexpr int NOT_ON_CHIP = -1;

// The derivative's name as the --derivative option and the reports spell it.
[[nodiscard]] const char* derivative_name(int derivative);
// The derivative for an option word (case ignored), or DERIVATIVE_NONE.
[[nodiscard]] int find_derivative(const char* word);

// The address of `name` (case ignored) on `derivative`, or NOT_ON_CHIP; the
// name is not in the table at all when every derivative gives NOT_ON_CHIP.
[[nodiscard]] int derivative_address(const char* name, int derivative);

// Iteration for documentation and tests: the table's rows in ascending order.
struct DerivativeRow {
  const char* name;                        // lower case
  std::int16_t address[DERIVATIVE_COUNT];  // by Derivative; NOT_ON_CHIP when absent
};
[[nodiscard]] std::size_t derivative_row_count();
[[nodiscard]] const DerivativeRow& derivative_row(std::size_t i);
