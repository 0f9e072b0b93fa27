#pragma once

#include <string>

#include "host/host.h"

namespace ovrank {

// Swaps the database and its backup, so that the database from before the
// last update is back; a second undo redoes it. Without a database, the
// backup becomes the database again. Throws RunFailure.
void run_undo(Host& host, const std::string& given_prefix);

// Every run begins here: an undo that was stopped half-way through its
// swap, beside the database or where the database is looked for, is
// finished first. Throws RunFailure.
void finish_interrupted_swap(Host& host, const std::string& given_prefix);

}  // namespace ovrank
