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

bool same_key(const std::array<std::uint64_t, 3>& a, const std::array<std::uint64_t, 3>& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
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

// The listed name is a beginning of the stored name. It enters only where
// it is shorter: a name equal to both finds the slot by its stored name.
NameIndex::NameIndex(const std::uint8_t* slot_area, std::size_t record_length) {
  stored_.reserve(slot_count);
  for (int k = 0; k < slot_count; ++k) {
    const std::uint8_t* field = slot_area + static_cast<std::size_t>(k) * record_length;
    const std::string_view stored = stored_name(field);
    stored_keys_[k] = key_of(stored);
    stored_.push_back({stored_keys_[k], k});
    const std::string_view listed = listed_name(stored);
    if (listed.size() < stored.size() && !has_no_line(stored)) listed_.push_back({key_of(listed), k});
  }
  std::sort(stored_.begin(), stored_.end());
  std::sort(listed_.begin(), listed_.end());
}

int NameIndex::first_slot(const std::vector<Entry>& entries, const Key& key) {
  const auto first = std::lower_bound(entries.begin(), entries.end(), key,
                                      [](const Entry& entry, const Key& k) { return less(entry.key, k); });
  return first != entries.end() && same_key(first->key, key) ? first->slot : -1;
}

NameIndex::Match NameIndex::find(const ListName& name) const {
  const Key key = key_of(name);
  if (const int stored = first_slot(stored_, key); stored >= 0) return Match(stored, false);
  if (const int listed = first_slot(listed_, key); listed >= 0) return Match(listed, true);
  return Match();
}

// The slot's entry moves from its old stored name to the new one.
void NameIndex::rename(int k, const ListName& name) {
  stored_.erase(std::lower_bound(stored_.begin(), stored_.end(), Entry{stored_keys_[k], k}));
  stored_keys_[k] = key_of(name);
  const Entry moved{stored_keys_[k], k};
  stored_.insert(std::upper_bound(stored_.begin(), stored_.end(), moved), moved);
}

}  // namespace ovrank
