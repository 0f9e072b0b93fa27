// The runs, each a short script of steps: the export, the update, the dry
// run, the edit, the arrangement and the undo. Start-up picks one; no run
// calls another.
#pragma once

#include <string>

#include "host/host.h"
#include "runs/place.h"
#include "runs/steps.h"

namespace ovrank {

// Writes the names of the occupied slots into a new list, and says how to
// edit it.
void run_export(Host& host, const Place& place);

// Rebuilds the database in the order of the list, keeps the old one as the
// backup, reports the changes and deletes the list. A list that another
// update used up meanwhile makes this run an export.
void run_update(Host& host, const Place& place);

// The update's report, with no file changed.
void run_dry_run(Host& host, const Place& place);

// The list (exported first when there is none) in the user's editor, then
// the report of what it would do, and the update once the user agrees.
void run_edit(Host& host, const Place& place, bool list_present, EditOptions options);

// The same with the list arranged on the screen instead of in an editor;
// without a terminal nothing is written.
void run_arrange(Host& host, const Place& place, bool list_present, EditOptions options);

// Swaps the database and its backup, so that the database from before the
// last update is back; a second undo redoes it. Without a database, the
// backup becomes the database again.
void run_undo(Host& host, const std::string& given_prefix);

}  // namespace ovrank
