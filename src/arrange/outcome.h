// What a list would make of the database, as the arranger shows it while
// the list is arranged. The arranger does not work it out itself: whoever
// runs it hands in a Forecaster, so that the screen says exactly what the
// update would do.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ovrank {

// What one line of the list becomes.
enum class Mark {
  copied,     // the first use of a satellite
  dummy,      // a name that no slot has
  duplicate,  // the second or a later use of a satellite
  unread,     // a line past the last one the update reads
};

struct Outcome {
  std::vector<Mark> marks;  // one per line of the list
  int copied = 0;
  int dummies = 0;
  int deleted = 0;     // satellites that no line names
  int duplicated = 0;  // satellites that more than one line names
  std::vector<std::string> deleted_names;
};

using Forecaster = std::function<Outcome(const std::vector<std::string>& names)>;

}  // namespace ovrank
