#include "runs/measure.h"

#include "runs/failure.h"
#include "runs/texts.h"

namespace ovrank {

Geometry geometry_of(const FileStatus& status, const Refusals& refusals) {
  if (status.is_directory) throw RunFailure::plain(refusals.directory);
  if (status.size < smallest_database || status.size > largest_database)
    throw RunFailure::plain(texts::fill(refusals.size, {std::to_string(status.size)}));
  return geometry_from_size(status.size);
}

Measure measure_database(Host& host, const std::string& database_path) {
  const FileStatus status = host.file_status(database_path);
  if (!status.ok()) throw RunFailure::plain(texts::database_not_found);
  return {geometry_of(status), status.permissions};
}

std::unique_ptr<DirectoryLock> lock_database_directory(Host& host, const std::string& directory_prefix) {
  LockResult locked = host.lock_directory(directory_prefix);
  if (locked.outcome == LockOutcome::busy) throw RunFailure::plain(texts::update_in_progress);
  return std::move(locked.lock);
}

}  // namespace ovrank
