// The program's console texts as a user sees them, written out once for
// every test that compares output.
#pragma once

#include <string>

namespace ovrank::testing {

inline const std::string banner =
    "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n"
    "\n"
    "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n"
    "\n"
    "\n";

inline const std::string scanning = "Scanning OV.ORB, and creating SATNAMES.LST ...\n";

inline const std::string export_closing =
    "\n"
    "SATNAMES.LST has been created.  Edit SATNAMES.LST with any text\n"
    "editor that creates plain ASCII files.  Rearrange the names in\n"
    "SATNAMES.LST to suit your needs, but make sure there is exactly\n"
    "one name on each line.  Then run this program again to incorporate\n"
    "the changes in the Orvessa satellite database.\n";

inline const std::string updating = "Updating the Orvessa satellite database ...\n\n";
inline const std::string updated = "\nOV.ORB has been updated.\n";
inline const std::string list_deleted = "SATNAMES.LST file has been deleted.\n";
inline const std::string dry_run_end = "\nDry run: nothing was changed.\n";

inline std::string long_line_warning(const std::string& shown) {
  return "Warning: long line in SATNAMES.LST.  Truncated to:\n" + shown + "\n";
}

}  // namespace ovrank::testing
