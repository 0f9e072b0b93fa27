// The geometry of the database from what the host says of its file, with
// the refusal of files that cannot be a satellite database.
#pragma once

#include <string>

#include "files/database.h"
#include "host/host.h"

namespace ovrank {

// The geometry of a file of this status. A directory, and a size at which a
// name field would lie past the end of the file or a rebuilt file would
// lose what lies past 65535 bytes, are refused. Throws RunFailure.
Geometry geometry_of(const FileStatus& status);

struct Measure {
  Geometry geometry;
  Permissions permissions;
};

// The database as it stands now under its path; gone, it is not found.
// Throws RunFailure.
Measure measure_database(Host& host, const std::string& database_path);

}  // namespace ovrank
