/*
 * Looks for the database in an ordered list of directories, works out its geometry from the file
 * size alone, and answers whether two paths lead to one file or a name is in use. locate_database
 * tries the places without a lock first and takes one only when that search finds nothing.
 * Failures are thrown as RunFailure, while a file that is not found is an empty result or false.
 */
#include "runs/place.h"

#include "runs/failure.h"
#include "runs/texts.h"

namespace ovrank {

std::vector<Place> database_places(const std::string& given_prefix) {
  std::vector<Place> places;
  if (!given_prefix.empty() && given_prefix.find_first_of("?*") == std::string::npos)
    places.push_back({given_prefix});
  // Added in every case, so the list is never empty and locate_database may take its front.
  places.push_back({""});
  return places;
}

std::optional<Located> find_in_places(Host& host, const std::vector<Place>& places,
                                      const FileName& file) {
  for (const Place& place : places) {
    const FileStatus status = host.files.status(place.path(file), Links::follow);
    if (status.exists()) return Located{place, status};
  }
  return std::nullopt;
}

std::optional<Located> locate_database(Host& host, const std::string& given_prefix) {
  const std::vector<Place> places = database_places(given_prefix);
  std::optional<Located> found = find_in_places(host, places, files::database);
  if (found) return found;
  // The lock lives until the second search has its result; an empty one does not stop that search.
  const std::unique_ptr<DirectoryLock> lock = lock_directory_of(host, places.front());
  return find_in_places(host, places, files::database);
}

Geometry geometry_of(const FileStatus& status, const RefusalTexts& refusals) {
  // Tested first, since plausible_database is false for a directory too and would give it the size
  // text.
  if (status.is_directory()) throw RunFailure::plain(refusals.directory);
  if (!plausible_database(status))
    throw RunFailure::plain(texts::fill(refusals.size, {std::to_string(status.size)}));
  return geometry_from_size(status.size);
}

Geometry database_geometry(const FileStatus& status) {
  return geometry_of(status, {texts::database_is_directory, texts::database_size_implausible});
}

bool plausible_database(const FileStatus& status) {
  return status.kind == FileStatus::Kind::file && status.size >= smallest_database &&
         status.size <= largest_database;
}

std::unique_ptr<DirectoryLock> lock_directory_of(Host& host, const Place& place) {
  LockResult locked = host.files.lock_directory(place.prefix);
  if (locked.outcome == LockOutcome::busy) throw RunFailure::plain(texts::update_in_progress);
  return std::move(locked.lock);
}

bool same_file(Host& host, const std::string& a, const std::string& b, const char* cant_tell) {
  const FileStatus first = host.files.status(a, Links::follow);
  if (!first.ok()) throw RunFailure::with_cause(cant_tell, first.error);
  // With a missing, b is not looked at, so an error on b cannot throw.
  if (!first.exists()) return false;
  const FileStatus second = host.files.status(b, Links::follow);
  if (!second.ok()) throw RunFailure::with_cause(cant_tell, second.error);
  return second.exists() && first.identity == second.identity;
}

bool name_taken(Host& host, const std::string& path, const char* cant_tell) {
  // A link counts as itself, so one whose target is gone still takes the name.
  const FileStatus status = host.files.status(path, Links::dont_follow);
  if (!status.ok()) throw RunFailure::with_cause(cant_tell, status.error);
  return status.exists();
}

}  // namespace ovrank
