// What a list makes of a database, worked out plainly for the arranger's
// tests: a line takes the first slot whose name equals it (A to Z taken as
// a to z); a second line of the same slot is a duplicate, a line of no slot
// a dummy, and the slots no line names are deleted.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "arrange/outcome.h"

namespace ovrank::testing {

inline std::string folded(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

inline Outcome forecast(const std::vector<std::string>& slots, const std::vector<std::string>& names,
                        std::size_t lines_read = 198) {
  Outcome outcome;
  std::vector<int> uses(slots.size(), 0);
  for (std::size_t line = 0; line < names.size(); ++line) {
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const std::string& s) {
      return folded(s) == folded(names[line]);
    });
    Mark mark = Mark::dummy;
    if (line >= lines_read) {
      mark = Mark::unread;
    } else if (slot != slots.end()) {
      const int used = uses[static_cast<std::size_t>(slot - slots.begin())]++;
      mark = used == 0 ? Mark::copied : Mark::duplicate;
      if (used == 1) ++outcome.duplicated;
    }
    outcome.copied += mark == Mark::copied ? 1 : 0;
    outcome.dummies += mark == Mark::dummy ? 1 : 0;
    outcome.marks.push_back(mark);
  }
  for (std::size_t s = 0; s < slots.size(); ++s)
    if (uses[s] == 0) outcome.deleted_names.push_back(slots[s]);
  outcome.deleted = static_cast<int>(outcome.deleted_names.size());
  return outcome;
}

// A forecaster over these slot names that counts how often it is asked.
inline Forecaster forecaster(std::vector<std::string> slots, int* calls = nullptr) {
  return [slots = std::move(slots), calls](const std::vector<std::string>& names) {
    if (calls) ++*calls;
    return forecast(slots, names);
  };
}

}  // namespace ovrank::testing
