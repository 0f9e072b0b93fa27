#pragma once

#include "host/host.h"
#include "runs/edit_run.h"
#include "runs/settings.h"

namespace ovrank {

// The edit with the arranger in place of an editor: the list (exported
// first when there is none) arranged on the screen, with what it would make
// of the database shown at every change, then written and reviewed as an
// edit is. Without a terminal nothing is written. Throws RunFailure.
void run_arrange(Host& host, const RunSettings& settings, bool list_present,
                 const EditOptions& options);

}  // namespace ovrank
