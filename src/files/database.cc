#include "files/database.h"

#include <algorithm>

namespace ovrank {

Geometry geometry_from_size(std::uint64_t file_size) {
  Geometry g;
  g.database_size = static_cast<std::uint16_t>(file_size);
  const auto after_header = static_cast<std::uint16_t>(g.database_size - 5u);
  g.record_length = static_cast<std::uint16_t>(after_header / 200u);
  g.slot_area_size = static_cast<std::uint16_t>(after_header - 2u * g.record_length);
  return g;
}

std::string slot_name(const std::uint8_t* name_field) {
  const std::uint8_t* end = std::find(name_field, name_field + name_field_size, 0);
  return std::string(name_field, end);
}

bool slot_is_empty(const std::uint8_t* name_field) { return name_field[0] == 0; }

namespace {

unsigned char fold_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

}  // namespace

bool names_equal(const std::string& name, const std::uint8_t* name_field) {
  for (std::size_t i = 0; i < name_field_size; ++i) {
    const unsigned char a = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
    const unsigned char b = name_field[i];
    if (a == 0 || b == 0) return a == b;
    if (fold_letter(a) != fold_letter(b)) return false;
  }
  return true;
}

void store_blank_defaults(std::vector<std::uint8_t>& blank_record) {
  // 0.01 as a little-endian IEEE 754 double, and 32767 as a little-endian
  // 16-bit integer, spelled out so that no host representation leaks in.
  static const std::uint8_t real_bytes[] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
  static const std::uint8_t integer_bytes[] = {0xFF, 0x7F};
  auto store = [&](std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && offset + i < blank_record.size(); ++i)
      blank_record[offset + i] = bytes[i];
  };
  store(default_real_offset, real_bytes, sizeof real_bytes);
  store(default_integer_offset, integer_bytes, sizeof integer_bytes);
}

}  // namespace ovrank
