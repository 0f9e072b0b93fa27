#pragma once

#include <string>

#include "host/host.h"
#include "runs/settings.h"

namespace ovrank {

// Rebuilds the database in the order of the name list, keeps the old one as
// the backup and reports the changes. The new database is written under a
// temporary name and takes the database's name only when it is complete;
// after any failure the old database is back under its own name and the
// list is kept. Throws RunFailure.
void run_update(Host& host, const RunSettings& settings);

// Reads the list and the database as the update would and writes the
// report it would give, without changing any file. Throws RunFailure.
void run_preview(Host& host, const RunSettings& settings);

// What an update would make of the list as it stands, worked out in memory.
struct Forecast {
  bool names_listed = false;  // some line of the list holds a name
  bool unchanged = false;     // the rebuilt database is the current one, byte for byte
  std::string report;         // the lines of the change report
};

// Reads the list and the database as the preview does. Throws RunFailure.
Forecast forecast_update(Host& host, const RunSettings& settings);

}  // namespace ovrank
