// The rebuild of the slots in list order, in memory: each listed name takes
// the first old slot of that name (or, failing that, the first whose
// exported line reads back as it), or becomes a dummy slot made from the
// blank record; empty slots fill up to 198. The update writes the result;
// the preview compares it with the database and reports it.
#pragma once

#include <array>
#include <string>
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

struct Rebuilt {
  // The new database: rebuilt_size() bytes.
  Bytes image;
  // The old database as read, but for its matched slots: they bear the
  // listed name and, from their second use on, a cleared slot flag. The
  // change report reads them.
  Bytes old_database;
  SlotUse use;
};

// The update's rebuild of a database of this geometry, from its bytes,
// which it takes: a caller that keeps them hands in a copy.
Rebuilt rebuild(const Geometry& geometry, Bytes database, const std::vector<ListName>& names);

// The lines that tell what happened to the old satellites, in slot order.
std::string change_report(const Geometry& geometry, const Rebuilt& rebuilt);

}  // namespace ovrank
