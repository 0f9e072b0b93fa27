#pragma once

#include "host/host.h"
#include "runs/failure.h"
#include "runs/settings.h"

namespace ovrank {

struct EditOptions {
  bool assume_yes = false;  // apply without asking
  bool dry_run = false;     // show what would change, never apply
};

// Runs the user's editor on the name list (exporting it first when there is
// none), then calls the update off, shows that nothing would change, or
// shows the report and applies it once the user agrees. Throws RunFailure.
void run_edit(Host& host, const RunSettings& settings, bool list_present,
              const EditOptions& options);

// What follows an edit, by an editor or by the arranger: the update called
// off, nothing to change, or the report of the files as they are now and
// the update once it is confirmed. Throws RunFailure.
void review_and_apply(Host& host, const RunSettings& settings, const EditOptions& options);

// An edit that failed: a list that this run exported goes too, so that
// nothing at all has changed; one that was there before stays as it is.
RunFailure failure_after_edit(Host& host, RunFailure failure, bool exported);

}  // namespace ovrank
