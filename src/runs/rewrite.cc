#include "runs/rewrite.h"

#include <charconv>
#include <cstring>

#include "files/name_index.h"
#include "files/word_scan.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The name, then zero bytes to the end of the name field.
void put_name(std::uint8_t* name_field, const ListName& name) {
  word_scan::store_name_field(name_field, word_scan::load_name(name.data()), name.size());
}

// The name and one zero byte; the rest of the name field stays as it is.
void put_name_and_zero(std::uint8_t* name_field, const ListName& name) {
  std::memcpy(name_field, name.data(), name.size());
  name_field[name.size()] = 0;
}

// The new database as it is put together; without an image, only counted.
class Image {
 public:
  Image(std::uint8_t* bytes, std::size_t record_length) : next_(bytes), record_length_(record_length) {}
  void add(const std::uint8_t* bytes, std::size_t count) {
    if (!next_) return;
    std::memcpy(next_, bytes, count);
    next_ += count;
  }
  void add_record(const std::uint8_t* record) { add(record, record_length_); }

 private:
  std::uint8_t* next_;
  std::size_t record_length_;
};

// A text of the table in the two pieces around its first "%", cut when the
// program is built.
constexpr std::array<std::string_view, 2> around_value(std::string_view text) {
  const std::size_t at = text.find('%');
  return {text.substr(0, at), text.substr(at + 1)};
}

constexpr auto copied_text = around_value(texts::copied);
constexpr auto created_text = around_value(texts::created_dummies);
constexpr auto deleted_text = around_value(texts::deleted);
constexpr auto duplicated_once_text = around_value(texts::duplicated_once);
constexpr auto duplicated_times_text = around_value(texts::duplicated_times);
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
    text.append_number(uses - 1);
    text.append(duplicated_count_text[1]);
  }
}

}  // namespace

void ReportText::append_name(const std::uint8_t* name_field) {
  const word_scan::Words words = word_scan::load_name(name_field);
  std::memcpy(chars_.data() + length_, name_field, name_field_size);
  length_ += word_scan::first_of(words, 0);
}

void ReportText::append_number(int number) {
  const std::to_chars_result end =
      std::to_chars(chars_.data() + length_, chars_.data() + chars_.size(), number);
  length_ = static_cast<std::size_t>(end.ptr - chars_.data());
}

// Swapped, the old database and the blank record would be read as 198
// records where one record lies: every test of the rebuild fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
SlotUse rewrite_in_list_order(const Geometry& geometry, std::uint8_t* old_database,
                              std::uint8_t* blank_record, const std::vector<ListName>& names,
                              std::uint8_t* image) {
  const std::size_t r = geometry.record_length;
  std::uint8_t* const old_slots = old_database + geometry.prefix_area_size();
  Image out(image, r);
  out.add(old_database, geometry.prefix_area_size());
  NameIndex index(old_slots, r);
  SlotUse use;
  int line_count = 0;
  for (const ListName& name : names) {
    if (line_count == slot_count) break;
    const NameIndex::Found found = index.find(name);
    if (found.slot >= 0) {
      const int k = found.slot;
      std::uint8_t* slot = old_slots + static_cast<std::size_t>(k) * r;
      if (found.by_listed_name) index.rename(k, name);
      // The slot takes the name as this line writes it, letter case included.
      put_name(slot, name);
      if (use.use_count[k] > 0 && slot_flag_offset < r) slot[slot_flag_offset] = 0;
      out.add_record(slot);
      ++use.use_count[k];
      ++use.copied_count;
    } else {
      // Only the name and one zero byte: the rest of the name field keeps
      // what longer dummy names left there.
      put_name_and_zero(blank_record, name);
      out.add_record(blank_record);
      ++use.dummy_count;
    }
    ++line_count;
  }
  blank_record[0] = 0;
  for (; line_count < slot_count; ++line_count) out.add_record(blank_record);
  return use;
}

void append_change_report(ReportText& text, const Geometry& geometry,
                          const std::uint8_t* old_database, const SlotUse& use) {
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
    if (!slot_is_empty(field)) append_slot_line(text, field, use.use_count[k]);
  }
}

}  // namespace ovrank
