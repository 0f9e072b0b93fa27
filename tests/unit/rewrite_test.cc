#include "runs/rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runs/steps.h"

namespace ovrank {
namespace {

// A listed name has at most 19 characters, so that it always leaves room for
// its zero byte: a longer text never reaches the rewrite as a longer name.
TEST(Rewrite, TakesNoNameThatNoListCanGive) {
  EXPECT_EQ(ListName(std::string(20, 'A')).size(), max_name_length);
  const Geometry geometry = geometry_from_size(4005);  // records of 20 bytes
  for (const bool matching : {false, true}) {
    SCOPED_TRACE(matching ? "a slot of that name" : "a dummy");
    Bytes old_database(geometry.database_size);
    std::memset(old_database.data(), 0, old_database.size());
    if (matching) std::memset(old_database.data() + geometry.prefix_area_size(), 'A', 19);
    const std::vector<ListName> names{ListName(std::string(20, 'A'))};
    const Rebuilt rebuilt = rebuild(geometry, std::move(old_database), names);
    EXPECT_EQ(rebuilt.use.copied_count, matching ? 1 : 0);
    EXPECT_EQ(rebuilt.use.dummy_count, matching ? 0 : 1);
    const std::size_t first = geometry.prefix_area_size();
    const char* image = reinterpret_cast<const char*>(rebuilt.image.data());
    EXPECT_EQ(std::string(image + first, image + first + 20), std::string(19, 'A') + '\0');
  }
}

// A database of records of 150 bytes and 150 bytes after the last slot:
// every byte 0x55 but the name fields of the slots, which hold the given
// names, or none, and zero bytes after them.
const std::size_t with_trailing_bytes = 5 + 200 * 150 + 150;

Bytes database_of(const std::vector<std::pair<int, std::string>>& slots) {
  const Geometry geometry = geometry_from_size(with_trailing_bytes);
  Bytes bytes(geometry.database_size);
  std::memset(bytes.data(), 0x55, bytes.size());
  std::uint8_t* const first = bytes.data() + geometry.prefix_area_size();
  for (int k = 0; k < slot_count; ++k) std::memset(first + k * 150, 0, name_field_size);
  for (const auto& [k, name] : slots) std::memcpy(first + k * 150, name.data(), name.size());
  return bytes;
}

// What the arranger shows for a list: each line's mark, and the satellites
// counted in slot order, from the same rebuild as the update's report. An
// empty slot that lines use is neither deleted nor duplicated, and the bytes
// after the last slot are no satellite.
TEST(Outcome, MarksEachLineAndCountsTheSatellitesAsTheUpdateWould) {
  using M = Mark;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<Mark> marks;
    int copied, dummies, duplicated;
    std::vector<std::string> deleted;
  };
  const std::string twenty = "TWENTY-CHARACTERS-XY";
  const std::vector<std::string> full(198, "NEW");
  std::vector<std::string> past_the_end = full;
  past_the_end.insert(past_the_end.end(), {"AO-10", "UO-11"});
  std::vector<Mark> dummies(198, M::dummy);
  dummies.insert(dummies.end(), {M::unread, M::unread});
  const Case cases[] = {
      {"copies, dummies and duplicates", {"UO-11", "NEW", "uo-11", "", "AO-10", "", "UO-11", "NEW"},
       {M::copied, M::dummy, M::duplicate, M::copied, M::copied, M::duplicate, M::duplicate, M::dummy},
       6, 2, 1, {"FO-20", twenty}},
      {"a satellite named twice", {"AO-10", "ao-10"}, {M::copied, M::duplicate}, 2, 0, 1,
       {"UO-11", "FO-20", twenty}},
      {"an empty list", {}, {}, 0, 0, 0, {"AO-10", "UO-11", "FO-20", twenty}},
      {"lines past the 198th", past_the_end, dummies, 0, 198, 0, {"AO-10", "UO-11", "FO-20", twenty}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesRead files{{geometry_from_size(with_trailing_bytes), {},
                 database_of({{0, "AO-10"}, {1, "UO-11"}, {3, "FO-20"}, {197, twenty}})},
                {}};
    const Outcome outcome = forecast(files, c.names);
    EXPECT_EQ(outcome.marks, c.marks);
    EXPECT_EQ(outcome.copied, c.copied);
    EXPECT_EQ(outcome.dummies, c.dummies);
    EXPECT_EQ(outcome.duplicated, c.duplicated);
    EXPECT_EQ(outcome.deleted, static_cast<int>(c.deleted.size()));
    EXPECT_EQ(outcome.deleted_names, c.deleted);
  }
}

}  // namespace
}  // namespace ovrank
