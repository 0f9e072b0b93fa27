// Which drive a directory prefix names, by its drive letter.
#pragma once

#include <string>

namespace ovrank {

// A prefix whose second character is a colon names the drive of its first
// character: A to Z in either case give 1 to 26 and "@" gives 0, the current
// drive; any other character gives a number outside 0 to 26, which names no
// drive. Any other prefix, the empty one included, gives 0.
int drive_number(const std::string& directory_prefix);

// Whether a drive number names a drive (0 is the current one).
inline bool names_a_drive(int number) { return number >= 0 && number <= 26; }

}  // namespace ovrank
