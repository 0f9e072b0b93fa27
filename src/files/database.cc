#include "files/database.h"

#include <algorithm>
#include <stdexcept>

namespace ovrank {

Geometry geometry_from_size(std::uint64_t file_size) {
  Geometry g;
  g.database_size = static_cast<std::uint16_t>(file_size);
  const auto after_header = static_cast<std::uint16_t>(g.database_size - 5u);
  g.record_length = static_cast<std::uint16_t>(after_header / 200u);
  g.slot_area_size = static_cast<std::uint16_t>(after_header - 2u * g.record_length);
  return g;
}

std::size_t Geometry::after_name_field() const {
  if (record_length < name_field_size)
    throw std::logic_error("a record of " + std::to_string(record_length) + " bytes holds no name field");
  return record_length - name_field_size;
}

std::string slot_name(const std::uint8_t* name_field) {
  return std::string(name_field, name_field + stored_name_length(name_field));
}

bool slot_is_empty(const std::uint8_t* name_field) { return name_field[0] == 0; }

std::size_t stored_name_length(const std::uint8_t* name_field) {
  return static_cast<std::size_t>(std::find(name_field, name_field + name_field_size, 0) -
                                  name_field);
}

namespace {

constexpr std::size_t listed_name_limit = name_field_size - 1;

bool is_white_space(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned char fold_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

}  // namespace

std::optional<std::size_t> listed_name_length(const std::uint8_t* name_field) {
  std::size_t length = std::min(stored_name_length(name_field), listed_name_limit);
  const std::uint8_t* end = name_field + length;
  if (std::find(name_field, end, '\n') != end || std::find(name_field, end, 0x1A) != end)
    return std::nullopt;
  // A line that fits is trimmed when it is read; a longer one is kept whole.
  if (length < listed_name_limit)
    while (length > 0 && is_white_space(name_field[length - 1])) --length;
  return length;
}

bool names_equal(const std::string& name, const std::uint8_t* chars, std::size_t length) {
  if (name.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (fold_letter(static_cast<unsigned char>(name[i])) != fold_letter(chars[i])) return false;
  return true;
}

bool names_equal(const std::string& name, const std::uint8_t* name_field) {
  return names_equal(name, name_field, stored_name_length(name_field));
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
