// The program's console texts, taken from its own table as strings that a
// test can join.
#pragma once

#include <string>

#include "runs/texts.h"

namespace ovrank::testing {

inline const std::string banner = texts::banner;
inline const std::string scanning = texts::scanning;
inline const std::string export_closing = texts::export_closing;
inline const std::string updating = texts::updating;
inline const std::string updated = texts::updated;
inline const std::string list_deleted = texts::list_deleted;
inline const std::string dry_run_end = texts::dry_run_done;

inline std::string long_line_warning(const std::string& shown) {
  return texts::fill(texts::long_line, {shown});
}

}  // namespace ovrank::testing
