#pragma once

#include <vector>

#include "files/name_list.h"
#include "host/host.h"
#include "runs/settings.h"

namespace ovrank {

// Writes the names of the occupied slots, in slot order, into a new name
// list. The list appears under its own name only when it is complete.
// Throws RunFailure after cleaning up.
void run_export(Host& host, const RunSettings& settings);

// The export without its closing words on how to edit the list.
void write_list(Host& host, const RunSettings& settings);

// Writes these names as the list, in place of the one there, in one step
// once the new one is complete. Throws RunFailure after cleaning up.
void replace_list(Host& host, const std::vector<ListName>& names);

}  // namespace ovrank
