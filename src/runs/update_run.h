#pragma once

#include "host/host.h"
#include "runs/preview_run.h"
#include "runs/settings.h"

namespace ovrank {

// Rebuilds the database in the order of the name list, keeps the old one as
// the backup and reports the changes. The new database is written under a
// temporary name and takes the database's name only when it is complete;
// after any failure the old database is back under its own name and the
// list is kept. With what a report was made from, the update goes on only
// while the files still give exactly that. Throws RunFailure.
void run_update(Host& host, const RunSettings& settings, const Basis* reported = nullptr);

}  // namespace ovrank
