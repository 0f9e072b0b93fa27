// The rebuild of the slots in list order, on buffers in memory: each listed
// name takes the first old slot of that name (or, failing that, the first
// whose exported line reads back as it), or becomes a dummy slot made
// from the blank record; empty slots fill up to 198. The update writes the
// result; the preview compares it with the database and reports it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/database.h"
#include "files/name_list.h"
#include "host/bytes.h"

namespace ovrank {

struct SlotUse {
  std::array<int, slot_count> use_count{};
  // The old slot that each line took, in list order, or no_slot for a line
  // that became a dummy; only the lines the rebuild read.
  static constexpr int no_slot = -1;
  std::vector<int> line_slots;
  int copied_count = 0;
  int dummy_count = 0;
};

// What a rebuild of a whole database in memory works on. Both buffers change
// as it goes.
struct RewriteRequest {
  const Geometry& geometry;
  // The old file as read (database_size bytes). Its matched slots take the
  // listed name and, from their second use on, a cleared slot flag; the
  // change report reads them afterwards.
  std::uint8_t* old_database;
  // The record a dummy slot is made from (R bytes). It keeps what dummy
  // names leave in its name field.
  std::uint8_t* blank_record;
  const std::vector<ListName>& names;
};

// Fills a record of R bytes as a dummy slot begins: zero bytes, and the
// two defaults as far as they fit.
void make_blank_record(Bytes& blank_record);

// The update's rebuild: image receives the new database, rebuilt_size()
// bytes.
SlotUse rewrite_in_list_order(const RewriteRequest& request, std::uint8_t* image);

// A report put together in place: room for two counts, a line for each
// slot and a closing line, so that no line needs memory of its own.
class ReportText {
 public:
  void append(std::string_view text) {
    std::memcpy(chars_.data() + length_, text.data(), text.size());
    length_ += text.size();
  }
  void append_number(int number);
  // The name a name field holds: all 20 bytes are copied, the name's are kept.
  void append_name(const std::uint8_t* name_field);
  // The two pieces of a text around its value, and the name between them.
  void append_filled(const std::array<std::string_view, 2>& pieces, const std::uint8_t* name_field) {
    append(pieces[0]);
    append_name(name_field);
    append(pieces[1]);
  }
  std::string_view view() const { return {chars_.data(), length_}; }

 private:
  // Every line is shorter than 64 bytes, the 20 bytes of a name included.
  std::array<char, 256 + slot_count * 64> chars_;
  std::size_t length_ = 0;
};

// The lines that tell what happened to the old satellites, in slot order.
void append_change_report(ReportText& text, const Geometry& geometry,
                          const std::uint8_t* old_database, const SlotUse& use);

}  // namespace ovrank
