#include "passes/line_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/program_state.h"

namespace {

using LineRecords = ProgramStateTest;

// A list of many thousand records, linked as pass 1 links them, walks back in
// the order the records were made, however often it is walked and wherever
// a walk starts; across the chunks of the pool too.
TEST_F(LineRecords, ListsOfManyRecordsWalkInTheOrderTheyWereMade) {
  constexpr std::uint32_t COUNT = 10000;
  std::vector<LineRecord*> made{start_record_list()};
  made[0]->line = 1;
  for (std::uint32_t i = 1; i < COUNT; ++i) {
    LineRecord* record = allocate_record();
    current_record->next = record;
    current_record = record;
    record->line = i + 1;
    made.push_back(record);
  }
  current_record->next = nullptr;
  EXPECT_EQ(last_record(), made.back());

  for (int walk = 0; walk < 2; ++walk) {
    std::uint32_t count = 0;
    for (LineRecord* record = record_list; record; record = record->next, ++count) {
      ASSERT_LT(count, COUNT);
      ASSERT_EQ(record, made[count]) << count;
      ASSERT_EQ(record->line, count + 1);
    }
    EXPECT_EQ(count, COUNT);
  }
  // Steps taken out of order, as a walk that starts again would.
  for (std::uint32_t at : {9999u, 0u, 4095u, 4096u, 8191u, 12u, 8192u}) {
    LineRecord* following = made[at]->next;
    EXPECT_EQ(following, at + 1 < COUNT ? made[at + 1] : nullptr) << at;
  }
}

}  // namespace
