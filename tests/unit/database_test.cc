#include "files/database.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ovrank {
namespace {

TEST(Geometry, FollowsFromTheSizeIn16BitArithmetic) {
  struct Case {
    std::uint64_t size;
    std::uint16_t database_size, record_length;
  };
  const Case cases[] = {
      {5 + 200 * 150, 30005, 150},
      {5 + 200 * 150 + 5, 30010, 150},
      {65535, 65535, 327},
      {4005, 4005, 20},
      {0, 0, 327},  // S - 5 wraps
      {4, 4, 327},
      {65536 + 30005, 30005, 150},  // only the low 16 bits count
  };
  for (const Case& c : cases) {
    const Geometry g = geometry_from_size(c.size);
    EXPECT_EQ(g.database_size, c.database_size) << c.size;
    EXPECT_EQ(g.record_length, c.record_length) << c.size;
  }
  EXPECT_EQ(geometry_from_size(65535).prefix_area_size(), 659u);
  EXPECT_EQ(geometry_from_size(30005).rebuilt_size(), 30005u);
}

std::array<std::uint8_t, 20> field(const char* text, std::size_t length) {
  std::array<std::uint8_t, 20> f{};
  std::memcpy(f.data(), text, length);
  return f;
}

std::array<std::uint8_t, 20> field(const char* text) { return field(text, std::strlen(text)); }

TEST(SlotName, EndsAtTheFirstZeroByteOrAfter20Characters) {
  EXPECT_EQ(stored_name_length(field("NOAA 15").data()), 7u);
  EXPECT_EQ(stored_name_length(field("ABCDEFGHIJKLMNOPQRST", 20).data()), 20u);
  EXPECT_TRUE(slot_is_empty(field("").data()));
}

// Every record length that a database may have: the bytes of the defaults
// that lie inside the record, and not one byte past it. The record lies in
// a longer buffer whose guard bytes must stay as they are.
TEST(BlankRecord, HoldsTheDefaultsAsFarAsTheyFit) {
  const std::uint8_t real[] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
  const std::uint8_t integer[] = {0xFF, 0x7F};
  constexpr std::size_t guard = 8;
  for (std::size_t r = 20; r <= 327; ++r) {
    std::vector<std::uint8_t> expected(r + guard, 0);
    for (std::size_t i = 0; i < 8 && 76 + i < r; ++i) expected[76 + i] = real[i];
    for (std::size_t i = 0; i < 2 && 132 + i < r; ++i) expected[132 + i] = integer[i];
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(r), expected.end(), 0xAB);
    std::vector<std::uint8_t> buffer(r, 0);
    buffer.resize(r + guard, 0xAB);
    store_blank_defaults(buffer.data(), r);
    EXPECT_EQ(buffer, expected) << "record length " << r;
  }
}

}  // namespace
}  // namespace ovrank
