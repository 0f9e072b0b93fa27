// What start-up hands to a run: where the database lies and its geometry.
#pragma once

#include <string>

#include "files/database.h"

namespace ovrank {

struct RunSettings {
  std::string directory_prefix;
  Geometry geometry;

  std::string database_path() const { return directory_prefix + "OV.ORB"; }
  std::string backup_path() const { return directory_prefix + "OVORB.BAK"; }
  std::string new_database_path() const { return directory_prefix + "OVORB.TMP"; }
};

constexpr const char* list_path = "SATNAMES.LST";
constexpr const char* new_list_path = "SATNAMES.TMP";

}  // namespace ovrank
