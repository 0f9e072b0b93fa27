/*
 * Turns a prefix's drive letter into a number by character arithmetic.
 */
#include "host/drive_number.h"

namespace ovrank {

int drive_number(const std::string& directory_prefix) {
  if (directory_prefix.size() < 2 || directory_prefix[1] != ':') return 0;
  int code = static_cast<unsigned char>(directory_prefix[0]);
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  // For "c:", 99 became 67 above, and 67 - 64 gives 3.
  return code - '@';
}

}  // namespace ovrank
