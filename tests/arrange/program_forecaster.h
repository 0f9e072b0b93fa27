// The forecast that the arranger's tests show on the screen: the program's
// own, worked out from a database in memory whose slots bear the given
// names, so that the screen tests check the counts that the program would
// show. Only this helper knows where the program keeps that function.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arrange/outcome.h"
#include "files/database.h"
#include "runs/steps.h"

namespace ovrank::testing {

// A database of 150-byte records with these names in its first slots, and
// the other slots empty, as a list would find it.
inline FilesRead files_of(const std::vector<std::string>& slot_names) {
  const Geometry geometry = geometry_from_size(5 + 200 * 150);
  FilesRead files{{geometry, {}, Bytes(geometry.database_size)}, {}};
  std::uint8_t* const bytes = files.database.bytes.data();
  std::memset(bytes, 0, geometry.database_size);
  std::uint8_t* slot = bytes + geometry.prefix_area_size();
  for (const std::string& name : slot_names) {
    std::memcpy(slot, name.data(), std::min(name.size(), name_field_size));
    slot += geometry.record_length;
  }
  return files;
}

// A forecaster over these slot names that counts how often it is asked.
inline Forecaster program_forecaster(const std::vector<std::string>& slot_names,
                                     int* calls = nullptr) {
  auto files = std::make_shared<const FilesRead>(files_of(slot_names));
  return [files, calls](const std::vector<std::string>& names) {
    if (calls) ++*calls;
    return forecast(*files, names);
  };
}

}  // namespace ovrank::testing
