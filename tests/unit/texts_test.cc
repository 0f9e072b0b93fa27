/*
 * Fills message templates and compares whole texts, so that trailing spaces and percent signs
 * inside a value must come through unchanged and each value lands in its place.
 */
#include "runs/texts.h"

#include <gtest/gtest.h>

namespace ovrank::texts {
namespace {

TEST(Texts, FillPutsTheValuesInOrderAndAsTheyStand) {
  EXPECT_EQ(fill(long_line, {"UO-11  "}),
            "Warning: long line in SATNAMES.LST.  Truncated to:\nUO-11  \n");
  EXPECT_EQ(fill(duplicated_times, {"100% % SAT", "3"}), "Duplicated satellite 100% % SAT 3 times.\n");
  EXPECT_EQ(fill(database_size_implausible, {"4004"}),
            "OV.ORB has 4004 bytes; a satellite database has 4005 to 65535 bytes.\n");
}

}  // namespace
}  // namespace ovrank::texts
