// The rebuild of the slots in list order, on buffers in memory: each listed
// name takes the first old slot of that name (or, failing that, the first
// whose exported line reads back as it), or becomes a dummy slot made
// from the blank record; empty slots fill up to 198. The update writes the
// result; the preview only reports it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/database.h"

namespace ovrank {

struct SlotUse {
  std::array<int, slot_count> use_count{};
  int copied_count = 0;
  int dummy_count = 0;
};

// old_slots holds the 198 old slots (and any trailing bytes); matched slots
// take the listed name and, from their second use on, a cleared slot flag.
// blank_record keeps what dummy names leave in its name field. When
// new_slots is given, the 198 new slots are appended to it.
SlotUse rewrite_in_list_order(const Geometry& geometry, std::vector<std::uint8_t>& old_slots,
                              std::vector<std::uint8_t>& blank_record,
                              const std::vector<std::string>& names,
                              std::vector<std::uint8_t>* new_slots);

// The lines that tell what happened to the old satellites, in slot order.
std::string change_report(const Geometry& geometry, const std::vector<std::uint8_t>& old_slots,
                          const SlotUse& use);

}  // namespace ovrank
