#include "files/name_index.h"

#include <algorithm>
#include <cstring>

#include "files/word_scan.h"

namespace ovrank {

namespace {

using word_scan::high_bits;
using word_scan::ones;

// Each byte from 0x41 to 0x5A (A to Z) becomes the byte 0x20 higher; eight
// at a time, every other byte as it is.
std::uint64_t fold_letters(std::uint64_t word) {
  const std::uint64_t low_seven = word & ~high_bits;
  const std::uint64_t above_z = low_seven + (0x7F - 'Z') * ones;
  const std::uint64_t from_a = low_seven + (0x80 - 'A') * ones;
  const std::uint64_t letters = ~word & (from_a ^ above_z) & high_bits;
  return word | (letters >> 2);
}

// Whether a byte below 0x20 may stand among the first bytes that the mask
// keeps: never wrong when it says no.
bool may_hold_control(const std::array<std::uint64_t, 3>& words,
                      const std::array<std::uint64_t, 3>& mask) {
  std::uint64_t flags = 0;
  for (std::size_t i = 0; i < words.size(); ++i)
    flags |= (words[i] - 0x20 * ones) & ~words[i] & high_bits & mask[i];
  return flags != 0;
}

bool is_white_space(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t hash_of(const std::array<std::uint64_t, 3>& words, std::size_t length) {
  std::uint64_t h = words[0] * 0x9E3779B97F4A7C15u;
  h ^= words[1] * 0xC2B2AE3D27D4EB4Fu;
  h ^= (words[2] + length) * 0x165667B19E3779F9u;
  h ^= h >> 29;
  return static_cast<std::size_t>((h * 0xBF58476D1CE4E5B9u) >> 55);
}

}  // namespace

std::size_t NameIndex::Table::place_of(const Key& key) const {
  std::size_t place = hash_of(key.words, key.length);
  while (slots_[place] != empty && !(keys_[place] == key)) place = (place + 1) % size;
  return place;
}

void NameIndex::Table::put(std::size_t place, const Key& key, int slot) {
  keys_[place] = key;
  slots_[place] = static_cast<std::int16_t>(slot);
}

NameIndex::Key NameIndex::key_of(const std::array<std::uint64_t, 3>& words, std::size_t length) {
  Key key;
  key.length = length;
  const std::array<std::uint64_t, 3> mask = word_scan::mask_of(length);
  for (std::size_t i = 0; i < words.size(); ++i) key.words[i] = fold_letters(words[i] & mask[i]);
  return key;
}

// What the field's line in an exported list reads back as, from the key of
// its stored name: 19 characters when the stored name has that many (a
// long line, kept whole), else the stored name without the white space at
// its end. None for a name that a line feed splits into two lines or a byte
// 0x1A cuts off. Folding leaves those bytes as they are.
std::optional<std::size_t> NameIndex::listed_length(const std::uint8_t* field, const Key& stored) {
  constexpr std::size_t longest = name_field_size - 1;
  std::size_t length = std::min(stored.length, longest);
  if (may_hold_control(stored.words, word_scan::mask_of(length)) &&
      (std::memchr(field, '\n', length) || std::memchr(field, 0x1A, length)))
    return std::nullopt;
  if (length < longest)
    while (length > 0 && is_white_space(field[length - 1])) --length;
  return length;
}

NameIndex::Key NameIndex::shortened(const Key& key, std::size_t length) {
  if (length == key.length) return key;
  Key shorter;
  shorter.length = length;
  const std::array<std::uint64_t, 3> mask = word_scan::mask_of(length);
  for (std::size_t i = 0; i < key.words.size(); ++i) shorter.words[i] = key.words[i] & mask[i];
  return shorter;
}

// Entered from the last slot to the first, so that the first slot of a name
// is found and the others follow it in slot order.
void NameIndex::enter_stored_name(int k, const Key& key) {
  const std::size_t place = stored_.place_of(key);
  const int after = stored_.slot_at(place);
  next_of_same_name_[k] = static_cast<std::int16_t>(after >= 0 ? after : -1);
  stored_.put(place, key, k);
}

// A slot's listed name can be another name than its stored name only when
// the stored name fills the name field or ends in white space; a line feed
// or a byte 0x1A leaves it no listed name at all.
bool NameIndex::may_read_back_otherwise(const std::uint8_t* field, std::size_t length) {
  return length == name_field_size || (length > 0 && field[length - 1] <= ' ');
}

NameIndex::NameIndex(const std::uint8_t* slot_area, std::size_t record_length)
    : slot_area_(slot_area), record_length_(record_length) {
  for (int k = slot_count - 1; k >= 0; --k) {
    const std::array<std::uint64_t, 3> words = word_scan::load_name(field(k));
    const std::size_t length = word_scan::first_of(words, 0);
    stored_keys_[k] = key_of(words, length);
    enter_stored_name(k, stored_keys_[k]);
    if (may_read_back_otherwise(field(k), length))
      read_back_otherwise_[read_back_otherwise_count_++] = static_cast<std::int16_t>(k);
  }
}

// Only the listed names that differ from their slot's stored name enter:
// a name equal to one that does not differ finds a slot among the stored
// names first. Listed names change neither when a slot takes a name equal
// to its stored one nor when it takes its listed name, so the table can
// wait until a name first misses the stored names.
void NameIndex::enter_listed_names() {
  for (std::size_t i = 0; i < read_back_otherwise_count_; ++i) {
    const int k = read_back_otherwise_[i];
    const std::optional<std::size_t> listed = listed_length(field(k), stored_keys_[k]);
    if (!listed || *listed == stored_keys_[k].length) continue;
    const Key key = shortened(stored_keys_[k], *listed);
    listed_.put(listed_.place_of(key), key, k);
  }
  listed_entered_ = true;
}

NameIndex::Found NameIndex::find(const ListName& name) {
  const Key key = key_of(word_scan::load_name(name.data()), name.size());
  const int stored = stored_.slot_at(stored_.place_of(key));
  if (stored >= 0) return Found(stored, false);
  if (read_back_otherwise_count_ == 0) return Found();
  if (!listed_entered_) enter_listed_names();
  const int listed = listed_.slot_at(listed_.place_of(key));
  if (listed >= 0) return Found(listed, true);
  return Found();
}

void NameIndex::rename(int k, const ListName& name) {
  const Key old_key = stored_keys_[k];
  const Key new_key = key_of(word_scan::load_name(name.data()), name.size());
  if (old_key == new_key) return;
  stored_keys_[k] = new_key;
  // A slot found by its listed name is the first of its stored name too:
  // any earlier slot of that stored name has the same listed name.
  const std::size_t old_place = stored_.place_of(old_key);
  if (next_of_same_name_[k] >= 0)
    stored_.put(old_place, old_key, next_of_same_name_[k]);
  else
    stored_.retire(old_place);
  next_of_same_name_[k] = -1;
  stored_.put(stored_.place_of(new_key), new_key, k);
}

}  // namespace ovrank
