/*
 * Turns a file size into a record length, measures names and fills in blank records, keeping no
 * state between calls.
 */
#include "files/database.h"

#include <algorithm>
#include <cstring>

namespace ovrank {

Geometry geometry_from_size(std::uint64_t file_size) {
  Geometry g;
  g.database_size = static_cast<std::uint16_t>(file_size);
  // Size 20300 gives 20295 / 200 = 101, with 95 bytes trailing; a size below 5 wraps, 3 becoming
  // 65534.
  const auto after_header = static_cast<std::uint16_t>(g.database_size - 5u);
  g.record_length = static_cast<std::uint16_t>(after_header / 200u);
  return g;
}

bool slot_is_empty(const std::uint8_t* name_field) { return name_field[0] == 0; }

std::size_t stored_name_length(const std::uint8_t* name_field) {
  // A full 20-byte name has no zero after it, so the search is bounded by the field.
  const void* zero = std::memchr(name_field, 0, name_field_size);
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - name_field)
              : name_field_size;
}

void store_blank_defaults(std::uint8_t* blank_record, std::size_t record_length) {
  // 0.01 as a little-endian IEEE 754 double, and 32767 as a little-endian
  // 16-bit integer, spelled out so that no host representation leaks in.
  static const std::uint8_t real_bytes[] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
  static const std::uint8_t integer_bytes[] = {0xFF, 0x7F};
  auto store = [&](std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    // With record_length 80, only the real's first four bytes are stored, at 76 to 79, and none of
    // the integer's.
    for (std::size_t i = 0; i < count && offset + i < record_length; ++i)
      blank_record[offset + i] = bytes[i];
  };
  store(default_real_offset, real_bytes, sizeof real_bytes);
  store(default_integer_offset, integer_bytes, sizeof integer_bytes);
}

}  // namespace ovrank
