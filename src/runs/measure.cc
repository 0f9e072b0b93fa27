/*
 * Finds the database, judges by its status whether it can be one, and locks its directory. The
 * search goes through the places in order and is repeated under the lock if it found nothing.
 * Measuring asks the host for the status afresh, so the geometry fits the file as it is at that
 * moment.
 */
#include "runs/measure.h"

#include "runs/failure.h"
#include "runs/file_names.h"
#include "runs/texts.h"

namespace ovrank {

Geometry geometry_of(const FileStatus& status, const Refusals& refusals) {
  if (status.is_directory) throw RunFailure::plain(refusals.directory);
  if (!plausible_database(status))
    throw RunFailure::plain(texts::fill(refusals.size, {std::to_string(status.size)}));
  return geometry_from_size(status.size);
}

bool plausible_database(const FileStatus& status) {
  return !status.is_directory && status.size >= smallest_database && status.size <= largest_database;
}

Measure measure_database(Host& host, const std::string& database_path) {
  const FileStatus status = host.files.file_status(database_path);
  if (!status.ok()) throw RunFailure::plain(texts::database_not_found);
  return {geometry_of(status), status.permissions};
}

std::unique_ptr<DirectoryLock> lock_database_directory(Host& host, const std::string& directory_prefix) {
  LockResult locked = host.files.lock_directory(directory_prefix);
  if (locked.outcome == LockOutcome::busy) throw RunFailure::plain(texts::update_in_progress);
  return std::move(locked.lock);
}

std::vector<std::string> database_places(const std::string& given_prefix) {
  std::vector<std::string> places;
  // An unusable prefix is passed over without a message. The empty prefix is added in any case, so
  // the result has at least one entry and places.front() is valid in locate_database.
  if (!given_prefix.empty() && given_prefix.find_first_of("?*") == std::string::npos)
    places.push_back(given_prefix);
  places.emplace_back();
  return places;
}

std::optional<Found> find_in_places(Host& host, const std::vector<std::string>& places,
                                    const char* name) {
  for (const std::string& place : places) {
    const FileStatus status = host.files.file_status(place + name);
    if (status.ok()) return Found{place, status};
  }
  return std::nullopt;
}

std::optional<Found> locate_database(Host& host, const std::string& given_prefix) {
  const std::vector<std::string> places = database_places(given_prefix);
  std::optional<Found> found = find_in_places(host, places, files::database.name);
  if (found) return found;
  // Only the first place is locked, and the lock lasts until the second search has returned. If it
  // is busy, the run fails with update_in_progress instead of reporting a missing database.
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, places.front());
  return find_in_places(host, places, files::database.name);
}

}  // namespace ovrank
