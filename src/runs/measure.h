// Where the database lies and its geometry, from what the host says of its
// file, with the refusal of files that cannot be a satellite database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/database.h"
#include "host/host.h"
#include "runs/texts.h"

namespace ovrank {

// What a file that cannot be a satellite database is refused with: the
// text for a directory, and the one for a size, with "%" for the size.
struct Refusals {
  const char* directory;
  const char* size;
};

// The geometry of a file of this status. A directory, and a size at which a
// name field would lie past the end of the file or a rebuilt file would
// lose what lies past 65535 bytes, are refused. Throws RunFailure.
Geometry geometry_of(const FileStatus& status,
                     const Refusals& refusals = {texts::database_is_directory,
                                                 texts::database_size_implausible});

// Whether a file of this status could be a database at all.
bool plausible_database(const FileStatus& status);

struct Measure {
  Geometry geometry;
  Permissions permissions;
};

// The database as it stands now under its path; gone, it is not found.
// Throws RunFailure.
Measure measure_database(Host& host, const std::string& database_path);

// The lock of the database directory the prefix names, which a run holds
// while it changes the files there. Another run holding it is a failure;
// where the host has no lock to give, the result is empty and the run goes
// on without. Throws RunFailure.
std::unique_ptr<DirectoryLock> lock_database_directory(Host& host, const std::string& directory_prefix);

// The directory prefixes where the database is looked for, in order: the
// one from the environment, then the current directory. A prefix holding
// "?" or "*" names no directory on any host, even where the file system
// would allow such a name.
std::vector<std::string> database_places(const std::string& given_prefix);

struct Found {
  std::string directory_prefix;
  FileStatus status;
};

// The first place where a file of this name is, or nothing.
std::optional<Found> find_in_places(Host& host, const std::vector<std::string>& places,
                                    const char* name);

// Finds the database. While another run changes the files, the database
// may be under another name for a moment; that run holds the lock of its
// directory, and when it ends the database is back. So a database found
// nowhere is looked for once more under that lock.
std::optional<Found> locate_database(Host& host, const std::string& given_prefix);

}  // namespace ovrank
