#include "directives/controls.h"

#include <iterator>

#include "driver/options.h"
#include "passes/line_record.h"
#include "source/source_stack.h"

namespace {

// The statement's one finding, or 0; a finding counts once per run of the
// control.
void finish_control(std::uint16_t finding) {
  if (finding)
    record_finding(finding, nullptr);
  else
    current_record->errors = 0;
  current_record->OpType = OPTYPE_CONTROL;
}

int set_option(std::int16_t* option, std::int16_t value) {
  *option = value;
  current_record->first_byte = 0;
  current_record->unresolved = 0;
  finish_control(split_operands() != 0 ? UNEXPECTED_OPERAND : 0);
  return 0;
}

}  // namespace

int control_case() { return set_option(&case_sensitive, 1); }
int control_list() { return set_option(&list_level, LIST_MAIN_FILE); }
int control_nocase() { return set_option(&case_sensitive, 0); }
int control_object() { return set_option(&object_enabled, 1); }
int control_symbol() { return set_option(&symbols_enabled, 1); }

int control_include() {
  current_record->first_byte = 0;
  current_record->unresolved = 0;
  int count = split_operands();
  if (count == 0) {
    finish_control(OPERAND_EXPECTED);
  } else if (count != 1) {
    finish_control(TOO_MANY_OPERANDS);
  } else {
    // The name exactly as written, trimmed, and kept whole by the stack.
    finish_control(source_stack->open(operand1) ? 0 : ILLEGAL_OPERAND);
  }
  return 0;
}

const Handler control_handlers[] = {
    control_case,     // case
    control_include,  // include
    control_list,     // list
    control_nocase,   // nocase
    control_object,   // object
    control_symbol,   // symbol
};
static_assert(std::size(control_handlers) == CONTROL_COUNT);
