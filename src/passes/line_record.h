// The per-statement record list, the assembler's only intermediate form, with
// its kinds, error bits and the globals every statement handler works on.
#pragma once
#include <cstdint>

enum OpTypeValue : std::uint8_t {
  OPTYPE_NONE = 0,
  OPTYPE_CODE1 = 1,
  OPTYPE_CODE2 = 2,
  OPTYPE_CODE3 = 3,
  OPTYPE_DATA = 0x80,
  OPTYPE_CONTROL = 0x81,
  OPTYPE_LABEL = 0x82,
};

// ErrorFlags: one bit per finding, reported lowest bit first.
enum ErrorFlag : std::uint16_t {
  DUPLICATE_LABEL = 0x001,
  ILLEGAL_LABEL = 0x002,
  UNEXPECTED_OPERAND = 0x004,
  OPERAND_EXPECTED = 0x008,
  ILLEGAL_OPERAND = 0x010,
  TOO_MANY_OPERANDS = 0x020,
  BRANCH_OUT_OF_BOUNDS = 0x040,
  ILLEGAL_OP_CODE = 0x080,
  UNRESOLVED_OPERAND = 0x100,
  UNDECODABLE_LINE = 0x200,
};

struct LineRecord {
  std::uint8_t OpType;
  std::uint8_t unresolved;
  std::uint8_t first_byte;   // opcode; byte count for OPTYPE_DATA
  std::uint16_t address;
  std::uint16_t errors;
  std::uint32_t line;        // reading-order line number over all files
  union {
    std::uint8_t operand_bytes[3];
    std::uint8_t* data;      // OPTYPE_DATA: `first_byte` bytes, or none
  };
  LineRecord* next;
};

extern LineRecord* current_record;      // the statement being assembled
extern LineRecord* record_list;         // first record; the last one is the spare
extern std::uint16_t location_counter;  // next code address, wraps at 64K
extern std::uint32_t error_count;       // errors of the run; never wraps to 0
extern std::uint32_t line_number;       // lines read in the current reading

// A zeroed record from the record pool; the run ends through fatal_error with
// FATAL_NO_MEMORY when none can be had.
[[nodiscard]] LineRecord* allocate_record();
// A data block of `size` bytes for an OPTYPE_DATA record, owned by the pool.
[[nodiscard]] std::uint8_t* allocate_data_block(std::uint16_t size);

// Frees every record and data block. Returns 1 when nothing was ever
// allocated, else 0; `record_list` and `current_record` are none afterwards.
int free_records();
