#include "runs/rewrite.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "files/name_list.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

class SlotArea {
 public:
  SlotArea(std::vector<std::uint8_t>& bytes, std::size_t record_length)
      : bytes_(bytes), record_length_(record_length) {}

  std::uint8_t* slot(int k) { return bytes_.data() + static_cast<std::size_t>(k) * record_length_; }

  // The first slot that bears the name; failing that, the first whose line
  // in an exported list reads back as it, so that a list nobody edited finds
  // every slot again.
  int find(const std::string& name) {
    const int k = first_slot(name, stored_key);
    return k >= 0 ? k : first_slot(name, listed_name_length);
  }

 private:
  using NameKey = std::optional<std::size_t> (*)(const std::uint8_t* name_field);

  static std::optional<std::size_t> stored_key(const std::uint8_t* name_field) {
    return stored_name_length(name_field);
  }

  int first_slot(const std::string& name, NameKey key) {
    for (int k = 0; k < slot_count; ++k) {
      const std::optional<std::size_t> length = key(slot(k));
      if (length && names_equal(name, slot(k), *length)) return k;
    }
    return -1;
  }

  std::vector<std::uint8_t>& bytes_;
  std::size_t record_length_;
};

// The name, then one zero byte or zero bytes to the end of the name field.
// A listed name has at most 19 characters, so that it always fits with its
// zero byte; a longer one breaks the caller's promise.
void put_name(std::uint8_t* name_field, const std::string& name, bool zero_filled) {
  if (name.size() > max_name_length)
    throw std::invalid_argument("a listed name has more than 19 characters");
  std::copy(name.begin(), name.end(), name_field);
  std::uint8_t* const zeros_end = zero_filled ? name_field + name_field_size : name_field + name.size() + 1;
  std::fill(name_field + name.size(), zeros_end, std::uint8_t{0});
}

void append(std::vector<std::uint8_t>* out, const std::uint8_t* record, std::size_t length) {
  if (out) out->insert(out->end(), record, record + length);
}

}  // namespace

// Swapped, the two buffers would be read as 198 records where one record
// lies: every test of the rebuild fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
SlotUse rewrite_in_list_order(const Geometry& geometry, std::vector<std::uint8_t>& old_slots,
                              std::vector<std::uint8_t>& blank_record,
                              const std::vector<std::string>& names,
                              std::vector<std::uint8_t>* new_slots) {
  const std::size_t r = geometry.record_length;
  SlotArea area(old_slots, r);
  SlotUse use;
  int line_count = 0;
  for (const std::string& name : names) {
    if (line_count == slot_count) break;
    const int k = area.find(name);
    if (k >= 0) {
      std::uint8_t* slot = area.slot(k);
      // The slot takes the name as this line writes it, letter case included.
      put_name(slot, name, true);
      if (use.use_count[k] > 0 && slot_flag_offset < r) slot[slot_flag_offset] = 0;
      append(new_slots, slot, r);
      ++use.use_count[k];
      ++use.copied_count;
    } else {
      // Only the name and one zero byte: the rest of the name field keeps
      // what longer dummy names left there.
      put_name(blank_record.data(), name, false);
      append(new_slots, blank_record.data(), r);
      ++use.dummy_count;
    }
    ++line_count;
  }
  blank_record[0] = 0;
  for (; line_count < slot_count; ++line_count) append(new_slots, blank_record.data(), r);
  return use;
}

std::string change_report(const Geometry& geometry, const std::vector<std::uint8_t>& old_slots,
                          const SlotUse& use) {
  std::string text = texts::fill(texts::copied, {std::to_string(use.copied_count)});
  if (use.dummy_count != 0)
    text += texts::fill(texts::created_dummies, {std::to_string(use.dummy_count)});
  for (int k = 0; k < slot_count; ++k) {
    const std::uint8_t* field = old_slots.data() + static_cast<std::size_t>(k) * geometry.record_length;
    if (slot_is_empty(field)) continue;
    const std::string name = slot_name(field);
    const int uses = use.use_count[k];
    if (uses == 0)
      text += texts::fill(texts::deleted, {name});
    else if (uses == 2)
      text += texts::fill(texts::duplicated_once, {name});
    else if (uses > 2)
      text += texts::fill(texts::duplicated_times, {name, std::to_string(uses - 1)});
  }
  return text;
}

}  // namespace ovrank
