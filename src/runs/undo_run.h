#pragma once

#include "host/host.h"
#include "runs/settings.h"

namespace ovrank {

// Swaps the database and its backup, so that the database from before the
// last update is back and a second run redoes the update. After any failure
// both databases are still there, each under one of the names, and the
// message says which. Throws RunFailure.
void run_undo(Host& host, const RunSettings& settings);

}  // namespace ovrank
