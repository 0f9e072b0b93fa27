// What an update of the list as it stands would do, worked out in memory
// and changing no file: the dry run shows it, and the edit shows it before
// it asks.
#pragma once

#include <string>

#include "arrange/outcome.h"
#include "host/bytes.h"
#include "host/host.h"
#include "runs/inputs.h"
#include "runs/rewrite.h"
#include "runs/settings.h"

namespace ovrank {

// The files as the preview read them: an update applies the report only
// while it finds exactly these again.
struct Basis {
  Bytes database;  // all of OV.ORB; for a report only, the rebuild took it
  ListNames list;

  bool same_as(const Bytes& database_now, const ListNames& list_now) const;
};

struct Preview {
  RunSettings settings;  // the geometry as OV.ORB was measured for the preview
  Basis basis;
  SlotUse use;
  std::string report;  // the lines of the change report
  bool names_listed = false;  // some line of the list holds a name
  // For a confirmation: the rebuilt database would be the current one, byte
  // for byte.
  bool unchanged = false;
};

// What the preview is for: a report only (the dry run), or a report that a
// confirmation may follow, which keeps the basis whole and tells whether the
// update would change anything.
enum class PreviewFor { report, confirmation };

// Measures OV.ORB again, reads the list whole and then OV.ORB whole, in the
// update's order: a list that cannot be read is reported before anything of
// the database, and the warnings about long lines only once both were
// read. Throws RunFailure.
Preview preview_update(Host& host, const RunSettings& found, PreviewFor use);

// What these names would make of the database the preview read, line by
// line, from the same rebuild as its report: what the arranger shows while
// the list is arranged.
Outcome outcome_of(const Preview& preview, const std::vector<std::string>& names);

// The dry run: the warnings and the report of the preview, and the line
// that says nothing was changed. Throws RunFailure.
void run_preview(Host& host, const RunSettings& settings);

}  // namespace ovrank
