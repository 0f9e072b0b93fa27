#include "files/name_index.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ovrank {

namespace {

// The name folded to lower case, zero bytes after it, as three words.
std::array<std::uint64_t, 3> key_of(std::string_view name) {
  std::array<std::uint64_t, 3> key;
  std::array<char, sizeof key> folded{};
  std::transform(name.begin(), name.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
  std::memcpy(key.data(), folded.data(), sizeof key);
  return key;
}

std::string_view stored_name(const std::uint8_t* field) {
  return {reinterpret_cast<const char*>(field), stored_name_length(field)};
}

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What the line of a stored name in an exported list reads back as: its
// first 19 characters when it has that many (a long line, kept whole), else
// the name without the white space at its end.
std::string_view listed_name(std::string_view stored) {
  std::string_view name = stored.substr(0, max_name_length);
  if (name.size() < max_name_length)
    while (!name.empty() && is_white_space(name.back())) name.remove_suffix(1);
  return name;
}

// A name that a line feed splits into two lines, or that a byte 0x1A cuts
// off, has no line that reads back as it; trimmed, a line feed at its end
// would make it read as another name.
bool has_no_line(std::string_view stored) {
  const std::string_view written = stored.substr(0, max_name_length);
  return written.find_first_of("\n\x1A") != std::string_view::npos;
}

}  // namespace

std::size_t NameIndex::Table::place_of(const Key& key) const {
  // Each word is mixed in by a multiplication, and the highest bits, where
  // every byte of the name has had its say, pick the place.
  std::uint64_t hash = 0;
  for (const std::uint64_t word : key) hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  std::size_t place = static_cast<std::size_t>(hash >> 55) % size;
  while (used_[place] && keys_[place] != key) place = (place + 1) % size;
  return place;
}

void NameIndex::Table::set_first_slot(const Key& key, int k) {
  const std::size_t place = place_of(key);
  used_[place] = true;
  keys_[place] = key;
  slots_[place] = k;
}

// The listed name is a beginning of the stored name. It enters only where
// it is shorter: a name equal to both finds the slot by its stored name.
// The slots enter from the last to the first, so that the first of a name
// stays.
NameIndex::NameIndex(const std::uint8_t* slot_area, std::size_t record_length) {
  for (int k = slot_count - 1; k >= 0; --k) {
    const std::uint8_t* field = slot_area + static_cast<std::size_t>(k) * record_length;
    const std::string_view stored = stored_name(field);
    stored_keys_[k] = key_of(stored);
    stored_.set_first_slot(stored_keys_[k], k);
    const std::string_view listed = listed_name(stored);
    if (listed.size() < stored.size() && !has_no_line(stored))
      listed_.set_first_slot(key_of(listed), k);
  }
}

NameIndex::Found NameIndex::find(const ListName& name) const {
  const Key key = key_of(name);
  if (const int stored = stored_.first_slot(key); stored >= 0) return Found(stored, false);
  if (const int listed = listed_.first_slot(key); listed >= 0) return Found(listed, true);
  return Found();
}

// Slot k is the first of its old stored name: an earlier slot of that name
// has the same listed name, and would have been found. The next slot of
// the name, if any, is now its first; no slot bore the new name.
void NameIndex::rename(int k, const ListName& name) {
  const Key old_key = stored_keys_[k];
  stored_keys_[k] = key_of(name);
  const auto next = std::find(stored_keys_.begin() + k + 1, stored_keys_.end(), old_key);
  const bool none = next == stored_keys_.end();
  stored_.set_first_slot(old_key, none ? -1 : static_cast<int>(next - stored_keys_.begin()));
  stored_.set_first_slot(stored_keys_[k], k);
}

}  // namespace ovrank
