// The layout of the orbital database: a 5-byte header and two leading
// records (together the prefix area), then 198 satellite slots of
// record_length bytes each, then up to 199 trailing bytes. The file's size
// alone gives the geometry; all of it is 16-bit arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovrank {

constexpr int slot_count = 198;
constexpr std::size_t name_field_size = 20;
constexpr std::size_t slot_flag_offset = 20;
constexpr std::size_t default_real_offset = 76;
constexpr std::size_t default_integer_offset = 132;

// Sizes a database may have: every name field must lie inside the file, and
// a rebuilt file must not lose bytes past the 16-bit size.
constexpr std::uint64_t smallest_database = 5 + 200 * name_field_size;
constexpr std::uint64_t largest_database = 65535;

struct Geometry {
  std::uint16_t database_size = 0;
  std::uint16_t record_length = 0;

  // Header and two leading records, carried over unchanged.
  std::size_t prefix_area_size() const { return 2u * record_length + 5u; }
  // Prefix area and 198 slots: the size of every rebuilt database.
  std::size_t rebuilt_size() const { return 5u + 200u * record_length; }
};

Geometry geometry_from_size(std::uint64_t file_size);

bool slot_is_empty(const std::uint8_t* name_field);

// The satellite's name in a name field ends at its first zero byte, or
// after 20 characters.
std::size_t stored_name_length(const std::uint8_t* name_field);

// Stores the two defaults of made-up slots (the real 0.01 and the integer
// 32767) into a record of all zero bytes, as far as they fit inside it.
void store_blank_defaults(std::uint8_t* blank_record, std::size_t record_length);

}  // namespace ovrank
