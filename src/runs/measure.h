// The geometry of the database from what the host says of its file, with
// the refusal of files that cannot be a satellite database.
#pragma once

#include <memory>
#include <string>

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

struct Measure {
  Geometry geometry;
  Permissions permissions;
};

// The database as it stands now under its path; gone, it is not found.
// Throws RunFailure.
Measure measure_database(Host& host, const std::string& database_path);

// The lock of the database directory the prefix names, which an update
// holds while it changes the files there. Another run holding it is a
// failure; where the host has no lock to give, the result is empty and the
// run goes on without. Throws RunFailure.
std::unique_ptr<DirectoryLock> lock_database_directory(Host& host, const std::string& directory_prefix);

}  // namespace ovrank
