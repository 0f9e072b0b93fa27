/*
 * Builds the new database in memory and words the report about it. The prefix area is copied
 * first, then one record for each list line, then empty records up to slot_count. The rebuild also
 * changes the old slots and the blank record, and counts in SlotUse what became of each slot. The
 * report needs those counts together with the same old database after the rebuild, so it has to
 * come second.
 */
#include "runs/rewrite.h"

#include <charconv>
#include <cstring>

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

SlotUse rewrite(const RewriteRequest& request, ImageWriter& out) {
  const std::size_t r = request.geometry.record_length;
  std::uint8_t* const old_slots = request.old_database + request.geometry.prefix_area_size();
  std::uint8_t* const blank_record = request.blank_record;
  out.add(request.old_database, request.geometry.prefix_area_size());
  NameIndex index(old_slots, r);
  SlotUse use;
  use.line_slots.reserve(slot_count);
  int line_count = 0;
  for (const ListName& name : request.names) {
    // Lines past the last slot are ignored and get no entry in line_slots, which can therefore be
    // shorter than the list.
    if (line_count == slot_count) break;
    if (const NameIndex::Found found = index.find(name)) {
      const int k = found.slot();
      std::uint8_t* slot = old_slots + static_cast<std::size_t>(k) * r;
      // The slot is about to lose the name it was indexed under, so the index is told the new one.
      if (found.by_listed_name()) index.rename(k, name);
      // The slot takes the name as this line writes it, letter case included.
      put_name(slot, name);
      // The count is tested before it goes up, so the first copy keeps its flag. For the lines A,
      // B, A the third record has the flag cleared, and A ends with a count of 2. Short records
      // may have no flag byte at all.
      if (use.use_count[k] > 0 && slot_flag_offset < r) slot[slot_flag_offset] = 0;
      out.add_record(slot);
      ++use.use_count[k];
      ++use.copied_count;
      use.line_slots.push_back(k);
    } else {
      // Only the name and one zero byte: the rest of the name field keeps
      // what longer dummy names left there.
      put_name_and_zero(blank_record, name);
      out.add_record(blank_record);
      ++use.dummy_count;
      use.line_slots.push_back(SlotUse::no_slot);
    }
    ++line_count;
  }
  blank_record[0] = 0;
  for (; line_count < slot_count; ++line_count) out.add_record(blank_record);
  return use;
}

// A text of the table in the two pieces around its first "%", cut when the
// program is built.
constexpr std::array<std::string_view, 2> around_value(std::string_view text) {
  // The text must hold a "%". Without one, at + 1 would wrap to 0 and both pieces would be the
  // whole text.
  const std::size_t at = text.find('%');
  return {text.substr(0, at), text.substr(at + 1)};
}

constexpr auto copied_text = around_value(texts::copied);
constexpr auto created_text = around_value(texts::created_dummies);
constexpr auto deleted_text = around_value(texts::deleted);
constexpr auto duplicated_once_text = around_value(texts::duplicated_once);
constexpr auto duplicated_times_text = around_value(texts::duplicated_times);
// The second cut is made in the rest after the name, " % times.", which gives a space and "
// times.".
constexpr auto duplicated_count_text = around_value(duplicated_times_text[1]);

void append_slot_line(ReportText& text, const std::uint8_t* field, int uses) {
  if (uses == 1) return;
  if (uses == 0) {
    text.append_filled(deleted_text, field);
  } else if (uses == 2) {
    text.append_filled(duplicated_once_text, field);
  } else {
    text.append(duplicated_times_text[0]);
    text.append_name(field);
    text.append(duplicated_count_text[0]);
    // The first use is the satellite itself, so 4 uses are reported as duplicated 3 times.
    text.append_number(uses - 1);
    text.append(duplicated_count_text[1]);
  }
}

}  // namespace

void ReportText::append_name(const std::uint8_t* name_field) {
  // The fixed count needs 20 free bytes even for a short name. The next piece overwrites whatever
  // lies past the name.
  std::memcpy(chars_.data() + length_, name_field, name_field_size);
  length_ += stored_name_length(name_field);
}

void ReportText::append_number(int number) {
  const std::to_chars_result end =
      std::to_chars(chars_.data() + length_, chars_.data() + chars_.size(), number);
  length_ = static_cast<std::size_t>(end.ptr - chars_.data());
}

void make_blank_record(Bytes& blank_record) {
  std::memset(blank_record.data(), 0, blank_record.size());
  store_blank_defaults(blank_record.data(), blank_record.size());
}

SlotUse rewrite_in_list_order(const RewriteRequest& request, std::uint8_t* image) {
  ImageWriter out(image, request.geometry.record_length);
  return rewrite(request, out);
}

void append_change_report(ReportText& text, const Geometry& geometry,
                          const std::uint8_t* old_database, const SlotUse& use) {
  // The copied line appears even when the count is 0, the line about dummies only when there are
  // some.
  text.append(copied_text[0]);
  text.append_number(use.copied_count);
  text.append(copied_text[1]);
  if (use.dummy_count != 0) {
    text.append(created_text[0]);
    text.append_number(use.dummy_count);
    text.append(created_text[1]);
  }
  const std::uint8_t* const old_slots = old_database + geometry.prefix_area_size();
  for (int k = 0; k < slot_count; ++k) {
    const std::uint8_t* field = old_slots + static_cast<std::size_t>(k) * geometry.record_length;
    // Slots that were empty in the old database have no satellite to report. Matched slots show
    // the spelling of the list, because the rebuild wrote it into them.
    if (!slot_is_empty(field)) append_slot_line(text, field, use.use_count[k]);
  }
}

}  // namespace ovrank
