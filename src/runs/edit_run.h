#pragma once

#include "host/host.h"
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

}  // namespace ovrank
