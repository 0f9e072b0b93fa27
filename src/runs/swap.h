// The undo's swap of OV.ORB and OVORB.BAK, as one table of the states that
// the three names can be in and the moves between them. The swap takes the
// moves forward from where both databases stand under their own names; a
// swap that fails takes them back as far as they go; and every run first
// finishes, or takes back, a swap that a stopped undo left half done.
#pragma once

#include <string>

#include "host/host.h"
#include "runs/place.h"

namespace ovrank {

// What a run found of a stopped swap, and did about it.
enum class StoppedSwap {
  none,       // nothing half done
  finished,   // the swap was completed: that undo is done
  took_back,  // the swap had changed nothing yet, and was taken back
};

// Beside the database, or where the database is looked for when there is
// none. Writes what it did. Throws RunFailure.
StoppedSwap finish_stopped_swap(Host& host, const std::string& given_prefix);

// Swaps the database and its backup, holding the lock, once the backup has
// been read whole and found to be a database. Throws RunFailure.
void swap_with_backup(Host& host, const Place& place);

// Without a database anywhere, the first backup that could be one, in the
// places where the database is looked for, takes its name. Throws
// RunFailure.
void restore_from_backup(Host& host, const std::string& given_prefix);

}  // namespace ovrank
