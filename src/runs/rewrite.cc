#include "runs/rewrite.h"

#include <cstring>
#include <string_view>

#include "files/name_index.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The name, then zero bytes to the end of the name field.
void put_name(std::uint8_t* name_field, const ListName& name) {
  std::memcpy(name_field, name.data(), name.size());
  // The name must fit the field: a longer one would make this unsigned difference wrap round to a
  // huge count.
  std::memset(name_field + name.size(), 0, name_field_size - name.size());
}

// The name and one zero byte; the rest of the name field stays as it is.
void put_name_and_zero(std::uint8_t* name_field, const ListName& name) {
  std::memcpy(name_field, name.data(), name.size());
  // The zero byte needs room too, so the name must be shorter than the field. After "ALPHA", the
  // name "BO" leaves "BO", a zero byte and then "HA".
  name_field[name.size()] = 0;
}

// The new database as it is put together.
class ImageWriter {
 public:
  // Nothing here checks for the end of the buffer. The caller provides rebuilt_size() bytes, and
  // rewrite adds the prefix area and exactly slot_count records.
  ImageWriter(std::uint8_t* bytes, std::size_t record_length) : next_(bytes), record_length_(record_length) {}
  void add(const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(next_, bytes, count);
    next_ += count;
  }
  void add_record(const std::uint8_t* record) { add(record, record_length_); }

 private:
  std::uint8_t* next_;
  std::size_t record_length_;
};

// The record a dummy slot is made from: zero bytes and the two defaults,
// as far as they fit. It keeps what dummy names leave in its name field.
Bytes blank_record(std::size_t record_length) {
  Bytes record(record_length);
  std::memset(record.data(), 0, record_length);
  store_blank_defaults(record.data(), record_length);
  return record;
}

void rewrite(const Geometry& geometry, const std::vector<ListName>& names, Rebuilt& rebuilt) {
  const std::size_t r = geometry.record_length;
  std::uint8_t* const old_slots = rebuilt.old_database.data() + geometry.prefix_area_size();
  Bytes blank = blank_record(r);
  ImageWriter out(rebuilt.image.data(), r);
  out.add(rebuilt.old_database.data(), geometry.prefix_area_size());
  NameIndex index(old_slots, r);
  SlotUse& use = rebuilt.use;
  use.line_slots.reserve(slot_count);
  int line_count = 0;
  for (const ListName& name : names) {
    if (line_count == slot_count) break;
    if (const NameIndex::Match match = index.find(name)) {
      const int k = match.slot();
      std::uint8_t* slot = old_slots + static_cast<std::size_t>(k) * r;
      if (match.by_listed_name()) index.rename(k, name);
      // The slot takes the name as this line writes it, letter case included.
      put_name(slot, name);
      if (use.use_count[k] > 0 && slot_flag_offset < r) slot[slot_flag_offset] = 0;
      out.add_record(slot);
      ++use.use_count[k];
      ++use.copied_count;
      use.line_slots.push_back(k);
    } else {
      // Only the name and one zero byte: the rest of the name field keeps
      // what longer dummy names left there.
      put_name_and_zero(blank.data(), name);
      out.add_record(blank.data());
      ++use.dummy_count;
      use.line_slots.push_back(SlotUse::no_slot);
    }
    ++line_count;
  }
  blank.data()[0] = 0;
  for (; line_count < slot_count; ++line_count) out.add_record(blank.data());
}

std::string_view name_in(const std::uint8_t* field) {
  return {reinterpret_cast<const char*>(field), stored_name_length(field)};
}

// What the report says of a slot that this many lines took.
void append_slot_line(std::string& report, std::string_view name, int uses) {
  if (uses == 0) texts::append_filled(report, texts::deleted, {name});
  if (uses == 2) texts::append_filled(report, texts::duplicated_once, {name});
  if (uses > 2) texts::append_filled(report, texts::duplicated_times, {name, std::to_string(uses - 1)});
}

}  // namespace

Rebuilt rebuild(const Geometry& geometry, Bytes database, const std::vector<ListName>& names) {
  Rebuilt rebuilt{Bytes(geometry.rebuilt_size()), std::move(database), {}};
  rewrite(geometry, names, rebuilt);
  return rebuilt;
}

std::string change_report(const Geometry& geometry, const Rebuilt& rebuilt) {
  const SlotUse& use = rebuilt.use;
  std::string report;
  // Room for the two counts and a line of the longest kind for every slot.
  report.reserve(128 + slot_count * (std::string_view(texts::duplicated_times).size() + 24));
  texts::append_filled(report, texts::copied, {std::to_string(use.copied_count)});
  if (use.dummy_count != 0)
    texts::append_filled(report, texts::created_dummies, {std::to_string(use.dummy_count)});
  const std::uint8_t* const old_slots = rebuilt.old_database.data() + geometry.prefix_area_size();
  for (int k = 0; k < slot_count; ++k) {
    const std::uint8_t* field = old_slots + static_cast<std::size_t>(k) * geometry.record_length;
    if (!slot_is_empty(field)) append_slot_line(report, name_in(field), use.use_count[k]);
  }
  return report;
}

}  // namespace ovrank
