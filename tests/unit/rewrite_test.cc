#include "runs/rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrank {
namespace {

// A listed name has at most 19 characters, so that it always leaves room for
// its zero byte: a longer text never reaches the rewrite as a longer name.
TEST(Rewrite, TakesNoNameThatNoListCanGive) {
  EXPECT_EQ(ListName(std::string(20, 'A')).size(), max_name_length);
  const Geometry geometry = geometry_from_size(4005);  // records of 20 bytes
  for (const bool matching : {false, true}) {
    SCOPED_TRACE(matching ? "a slot of that name" : "a dummy");
    std::vector<std::uint8_t> old_database(geometry.database_size, 0);
    if (matching) std::fill_n(old_database.begin() + geometry.prefix_area_size(), 19, 'A');
    std::vector<std::uint8_t> blank_record(geometry.record_length, 0);
    std::vector<std::uint8_t> image(geometry.rebuilt_size(), 0xEE);
    const std::vector<ListName> names{ListName(std::string(20, 'A'))};
    const SlotUse use = rewrite_in_list_order(
        RewriteRequest{geometry, old_database.data(), blank_record.data(), names}, image.data());
    EXPECT_EQ(use.copied_count, matching ? 1 : 0);
    EXPECT_EQ(use.dummy_count, matching ? 0 : 1);
    const std::size_t first = geometry.prefix_area_size();
    EXPECT_EQ(std::string(image.begin() + first, image.begin() + first + 20),
              std::string(19, 'A') + '\0');
  }
}

}  // namespace
}  // namespace ovrank
