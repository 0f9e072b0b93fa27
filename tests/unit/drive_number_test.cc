/*
 * Checks that a prefix with a colon second yields its first character's code minus 64, a to z
 * counted as A to Z, and other prefixes 0.
 */
#include "host/drive_number.h"

#include <gtest/gtest.h>

#include <string>

namespace ovrank {
namespace {

TEST(DriveNumber, ComesFromTheCharacterBeforeAColon) {
  // Non-letters are not rejected: '1' is 49 and gives -15, '{' is 123 and gives 59.
  const struct {
    std::string prefix;
    int number;
  } cases[] = {
      {"A:\\", 1},         {"C:\\TRACK\\", 3}, {"c:\\track\\", 3}, {"Z:\\", 26},
      {"z:", 26},          {"@:\\X\\", 0},     {"1:\\X\\", '1' - 64},
      {"[:\\", 27},        {"`:\\", 32},       {"{:\\", 59},
      {"\xC1:\\", 0xC1 - 64},  // a byte above 127 counts without sign
  };
  for (const auto& c : cases) EXPECT_EQ(drive_number(c.prefix), c.number) << c.prefix;
}

TEST(DriveNumber, IsTheCurrentDriveWithoutAColonInSecondPlace) {
  // The last two hold a colon, but in first and third place.
  for (const std::string prefix : {"", "\\", "C", "TRACK\\", "\\\\SERVER\\SHARE\\", ":\\", "CC:\\"})
    EXPECT_EQ(drive_number(prefix), 0) << prefix;
}

}  // namespace
}  // namespace ovrank
