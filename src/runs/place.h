// Where the database is: the directory that holds OV.ORB, the places it is
// looked for in, and the lock of its directory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/database.h"
#include "host/host.h"
#include "runs/file_names.h"

namespace ovrank {

// The database directory, as the prefix of its files' paths: "" for the
// current directory, else a prefix that ends in the directory separator.
struct Place {
  std::string prefix;

  std::string path(const FileName& file) const { return path_of(file, prefix); }
};

// The prefixes where the database is looked for, in order: the one from the
// environment, then the current directory. A prefix holding "?" or "*"
// names no directory on any host, even where the file system would allow
// such a name.
std::vector<Place> database_places(const std::string& given_prefix);

struct Located {
  Place place;
  FileStatus status;
};

// The first place where something has this name, or nothing.
std::optional<Located> find_in_places(Host& host, const std::vector<Place>& places,
                                      const FileName& file);

// Finds the database. While another run changes the files, the database
// may be under another name for a moment; that run holds the lock of its
// directory, and when it ends the database is back. So a database found
// nowhere is looked for once more under that lock. Throws RunFailure.
std::optional<Located> locate_database(Host& host, const std::string& given_prefix);

// The geometry of a database of this status, refused with these texts (the
// one for a size with "%" for it) for a directory or for a size at which a
// name field would lie past the end of the file or a rebuilt file would
// lose what lies past 65535 bytes. Throws RunFailure.
struct RefusalTexts {
  const char* directory;
  const char* size;
};
Geometry geometry_of(const FileStatus& status, const RefusalTexts& refusals);
Geometry database_geometry(const FileStatus& status);

// Whether a file of this status could be a database at all.
bool plausible_database(const FileStatus& status);

// The lock of the database directory, which a run holds while it changes
// the files there. Another run holding it is a failure; where the host has
// no lock to give, the result is empty and the run goes on without. Throws
// RunFailure.
std::unique_ptr<DirectoryLock> lock_directory_of(Host& host, const Place& place);

// Whether the two paths name one file, following links; a path that leads
// to no file names none. Throws a RunFailure with the text and the cause
// where the host cannot tell.
bool same_file(Host& host, const std::string& a, const std::string& b, const char* cant_tell);

// Whether something has the name itself, a link included; throws a
// RunFailure with the text and the cause where the host cannot tell.
bool name_taken(Host& host, const std::string& path, const char* cant_tell);

}  // namespace ovrank
