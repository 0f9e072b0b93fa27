// What start-up hands to a run: where the database lies and its geometry.
#pragma once

#include <string>

#include "files/database.h"
#include "runs/file_names.h"

namespace ovrank {

struct RunSettings {
  std::string directory_prefix;
  Geometry geometry;

  std::string path(const FileName& file) const { return path_of(file, directory_prefix); }
  std::string database_path() const { return path(files::database); }
  std::string backup_path() const { return path(files::backup); }
  std::string new_database_path() const { return path(files::new_database); }
  std::string swap_path() const { return path(files::swap); }
};

inline const char* const list_path = files::list.name;
inline const char* const new_list_path = files::new_list.name;

}  // namespace ovrank
