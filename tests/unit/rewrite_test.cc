#include "runs/rewrite.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ovrank {
namespace {

// A listed name has at most 19 characters; a longer one would not leave room
// for its zero byte, and is refused before anything is written.
TEST(Rewrite, RefusesANameThatNoListCanGive) {
  const Geometry geometry = geometry_from_size(4005);  // records of 20 bytes
  for (const bool matching : {false, true}) {
    SCOPED_TRACE(matching ? "a slot of that name" : "a dummy");
    std::vector<std::uint8_t> old_slots(geometry.slot_area_size, 0);
    if (matching) std::fill_n(old_slots.begin(), 20, 'A');
    std::vector<std::uint8_t> blank_record(geometry.record_length, 0);
    std::vector<std::uint8_t> new_slots;
    EXPECT_THROW(rewrite_in_list_order(geometry, old_slots, blank_record, {std::string(20, 'A')},
                                       &new_slots),
                 std::invalid_argument);
    const SlotUse use = rewrite_in_list_order(geometry, old_slots, blank_record,
                                              {std::string(19, 'A')}, &new_slots);
    EXPECT_EQ(use.copied_count + use.dummy_count, 1);
    EXPECT_EQ(new_slots.size(), 198u * 20u);
  }
}

}  // namespace
}  // namespace ovrank
