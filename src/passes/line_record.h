// The per-statement record list, the assembler's only intermediate form, with
// its kinds, error bits, the globals every statement handler works on and the
// steps by which every handler fills its record.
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

// The bytes of address space a statement of `kind` takes: its length for
// the code kinds, none for the others.
[[nodiscard]] constexpr std::uint8_t kind_length(std::uint8_t kind) {
  return kind >= OPTYPE_CODE1 && kind <= OPTYPE_CODE3 ? kind : 0;
}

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

// A data block in the record pool, named by its place there; 0 is none.
using DataBlock = std::uint32_t;
// A record names its block's place in three bytes, so the data blocks of a
// run hold at most this many bytes together (64K statements of 255 bytes);
// beyond, the run ends as out of memory.
constexpr DataBlock DATA_PLACES = 1u << 24;

// A data block's place as a record keeps it: three bytes, low byte first.
class DataPlace {
 public:
  operator DataBlock() const {  // NOLINT: a place is used as the block it names
    return static_cast<DataBlock>(bytes_[0] | bytes_[1] << 8 | bytes_[2] << 16);
  }
  DataPlace& operator=(DataBlock block) {
    bytes_[0] = static_cast<std::uint8_t>(block);
    bytes_[1] = static_cast<std::uint8_t>(block >> 8);
    bytes_[2] = static_cast<std::uint8_t>(block >> 16);
    return *this;
  }

 private:
  std::uint8_t bytes_[3];
};

struct LineRecord;

// The reference from a record to the following one. Records are made strictly
// in list order, so the following record is the one made next and the link
// takes no storage: it reads like a pointer (none after the last record made),
// and assigning checks that it names that record, or none for the last.
class RecordLink {
 public:
  operator LineRecord*() const;  // NOLINT: a link is used as the record it names
  LineRecord* operator->() const { return *this; }
  RecordLink& operator=(LineRecord* record);

 private:
  friend int free_records();
  friend LineRecord* allocate_record();
  [[nodiscard]] static LineRecord* following(const LineRecord* record);
  // The records of one chunk whose following record is the next one in
  // memory, as far as they were made when the range was taken: walks go
  // through the list in order, so nearly every step falls inside it. The
  // range only ever falls short, never covers a record whose follower is not
  // yet made.
  static const LineRecord* run_begin;
  static const LineRecord* run_end;
};

// A line number as a record keeps it: two 16-bit halves, so that it needs no
// more than 2-byte alignment and follows the error bits without a gap.
class LineNumber {
 public:
  operator std::uint32_t() const {  // NOLINT: a kept line number is used as a number
    return static_cast<std::uint32_t>(low_) | static_cast<std::uint32_t>(high_) << 16;
  }
  LineNumber& operator=(std::uint32_t line) {
    low_ = static_cast<std::uint16_t>(line);
    high_ = static_cast<std::uint16_t>(line >> 16);
    return *this;
  }

 private:
  std::uint16_t low_;
  std::uint16_t high_;
};

struct LineRecord {
  [[no_unique_address]] RecordLink next;  // first, so that it shares the record's address
  std::uint8_t OpType;
  std::uint8_t unresolved;
  std::uint8_t first_byte;  // opcode; byte count for OPTYPE_DATA
  union {
    std::uint8_t operand_bytes[3];
    DataPlace data;  // OPTYPE_DATA: `first_byte` bytes, or none
  };
  std::uint16_t address;
  std::uint16_t errors;
  LineNumber line;  // reading-order line number over all files
};
// Small records keep a long source's list in little memory.
static_assert(sizeof(LineRecord) == 14, "a record per statement must stay small");

// The link is the record's first member, so its address is the record's.
inline RecordLink::operator LineRecord*() const {
  const LineRecord* record = reinterpret_cast<const LineRecord*>(this);
  if (record >= run_begin && record < run_end) return const_cast<LineRecord*>(record + 1);
  return following(record);
}

extern LineRecord* current_record;      // the statement being assembled
extern LineRecord* record_list;         // first record; the last one is the spare
extern std::uint16_t location_counter;  // next code address, wraps at 64K
extern std::uint32_t error_count;       // errors of the run; never wraps to 0
extern std::uint32_t line_number;       // lines read in the current reading

// The steps every statement handler shares; they work on `current_record`,
// `location_counter` and `error_count`.

// Starts a statement: no finding yet, nothing unresolved.
void begin_statement();
// The statement becomes of `kind` and the counter moves past the address
// space of that kind, so a length is stated once, in the kind. Once per
// statement and before any reach test: branches count from the following
// instruction.
void set_kind_and_advance(OpTypeValue kind);
// Moves the counter `bytes` on (wrapping at 64K), for address space that the
// statement's kind does not state.
void advance_counter(std::uint16_t bytes);
// A finding: `flag` becomes the statement's only error bit, it counts once in
// `error_count`, and `console_line` is printed unless it is null.
void record_finding(std::uint16_t flag, const char* console_line);

// A zeroed record from the record pool; the run ends through fatal_error with
// FATAL_NO_MEMORY when none can be had.
[[nodiscard]] LineRecord* allocate_record();
// The last record made, the spare at the end of the list; none before the
// first.
[[nodiscard]] LineRecord* last_record();
// Hangs a new data block of `size` bytes on `record` and returns where its
// bytes go; the place is valid until the next block is made. The run ends
// through fatal_error with FATAL_NO_MEMORY when no memory can be had.
[[nodiscard]] std::uint8_t* attach_data_block(LineRecord* record, std::uint16_t size);
// The record's data bytes, or none when it has no block.
[[nodiscard]] const std::uint8_t* record_data(const LineRecord* record);

// Gives `put` each byte the record puts into the object file, in order from
// its address: an instruction's opcode and operands, a data statement's
// bytes (zeros for one left unresolved, which has no block). False for a
// record of no known kind.
template <typename Put>
bool for_each_object_byte(const LineRecord& record, Put put) {
  switch (record.OpType) {
    case OPTYPE_NONE:
    case OPTYPE_CONTROL:
    case OPTYPE_LABEL: return true;
    case OPTYPE_CODE1:
    case OPTYPE_CODE2:
    case OPTYPE_CODE3:
      put(record.first_byte);
      for (int i = 1; i < record.OpType; ++i) put(record.operand_bytes[i - 1]);
      return true;
    case OPTYPE_DATA: {
      const std::uint8_t* bytes = record_data(&record);
      for (int i = 0; i < record.first_byte; ++i) put(bytes ? bytes[i] : std::uint8_t{0});
      return true;
    }
    default: return false;
  }
}

// Frees every record and data block. Returns 1 when nothing was ever
// allocated, else 0; `record_list` and `current_record` are none afterwards.
int free_records();
