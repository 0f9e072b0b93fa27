// Databases, the lists for them, and all that their export and their
// update must give: a small one for what needs only a few slots, and one
// with all 198 slots taken and a list of long lines for what needs a long
// run that writes to its console at every stage. That one warns early
// (every line is too long, so standard output is flushed before each
// warning) and reports more than 4 KB, so that a console that goes away is
// met at every stage.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {

struct UpdateFixture {
  std::string old_database;
  std::vector<std::string> names;  // the names the list stands for
  std::string list;  // SATNAMES.LST as the user left it
  std::string new_database;
  std::string out;  // the update's standard output
  std::string err;  // its long-line warnings
  std::string exported_list;
  std::string export_out;
};

inline UpdateFixture make_small_update() {
  UpdateFixture u;
  u.old_database = usual_database();
  u.names = {"FO-20", "AO-10", "NEW SAT"};
  u.list = dos_lines(u.names);
  const model::Update update = model::updated(u.old_database, u.names);
  u.new_database = update.database;
  u.out = banner + updating + update.report + list_deleted;
  u.exported_list = model::exported_list(u.old_database);
  u.export_out = banner + scanning + export_closing;
  return u;
}

inline const UpdateFixture& small_update() {
  static const UpdateFixture update = make_small_update();
  return update;
}

// 19 characters, so that a longer line cut to 19 still finds its slot.
inline std::string crowded_name(int k) {
  const std::string number = std::to_string(k);
  return "ORBITAL OBJECT #" + std::string(3 - number.size(), '0') + number;
}

inline UpdateFixture make_crowded_update() {
  UpdateFixture u;
  std::vector<std::pair<int, std::string>> slots;
  std::vector<std::string> all;
  for (int k = 0; k < 198; ++k) {
    slots.push_back({k, crowded_name(k)});
    all.push_back(crowded_name(k));
  }
  u.old_database = database(150, slots);
  const std::vector<int> kept = {7, 3, 150, 0, 42, 197, 100, 64};
  for (int k : kept) {
    u.names.push_back(crowded_name(k));
    u.list += crowded_name(k) + " moved by hand on the first of the month\r\n";
    u.err += long_line_warning(crowded_name(k));
  }
  u.new_database = model::updated(u.old_database, u.names).database;
  std::string report = "Copied 8 satellites from old OV.ORB.\n";
  for (int k = 0; k < 198; ++k)
    if (std::find(kept.begin(), kept.end(), k) == kept.end())
      report += "Deleted satellite " + crowded_name(k) + ".\n";
  u.out = update_output(report);
  u.exported_list = dos_lines(all);
  u.export_out = banner + scanning + export_closing;
  return u;
}

inline const UpdateFixture& crowded_update() {
  static const UpdateFixture update = make_crowded_update();
  return update;
}

}  // namespace ovrank::testing
