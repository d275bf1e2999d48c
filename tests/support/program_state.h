// The base of every fixture that works on the program's globals: each test
// starts from the state of a fresh process (options, file names and output
// files, record list, counters, operands, symbol tables, source stack,
// console, end-of-program hook, file system) and leaves it so for the next
// one.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/options.h"
#include "driver/run.h"
#include "passes/line_record.h"
#include "source/source_stack.h"

class ProgramStateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_whole_program(); }
  void TearDown() override { reset_whole_program(); }

  // Everything back to the start state; a test may call it between cases.
  void reset_whole_program() {
    // A stack the test made is freed here; one a run made is the driver's.
    if (source_stack == own_stack_.get()) source_stack = nullptr;
    own_stack_.reset();
    reset_program_state();
    set_program_end_hook(nullptr);
    install_file_system(nullptr);
  }

  // A source stack installed as the run's `source_stack`, closed and freed
  // by the next reset; for tests that build the stack a run would make.
  SourceStack& make_source_stack(std::uint16_t capacity = 16) {
    if (source_stack == own_stack_.get()) source_stack = nullptr;
    own_stack_ = std::make_unique<SourceStack>(capacity);
    source_stack = own_stack_.get();
    return *own_stack_;
  }

  // A record list as pass 1 starts it: one record, first and current.
  static LineRecord* start_record_list() {
    record_list = current_record = allocate_record();
    return current_record;
  }

 private:
  std::unique_ptr<SourceStack> own_stack_;
};
