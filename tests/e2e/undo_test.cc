// The undo on a real file system: the database and its backup swap names.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "e2e/e2e_fixture.h"

namespace ovrank::testing {
namespace {

using UndoTest = E2eTest;

const std::string swapped =
    "Swapped OV.ORB and OVORB.BAK.  Run ovrank --undo again to swap them back.\n";

// An update, its undo, and the undo of the undo; the list is no concern of
// the undo's.
TEST_F(UndoTest, UndoingTwiceGivesBackTheOriginalBytes) {
  make_directory("db");
  write("db/OV.ORB", usual_database());
  write("SATNAMES.LST", dos_lines({"RS-12", "AO-10"}));
  Call call;
  call.orvessa = path("db");
  ASSERT_EQ(run(call).status, 0);
  const Tree updated = tree();
  write("SATNAMES.LST", "a list that stays");
  call.arguments = {"--undo"};
  expect_run(run(call), 0, banner + swapped, "");
  EXPECT_TRUE(read_file_bytes(path("db/OV.ORB")) == usual_database());
  EXPECT_TRUE(read_file_bytes(path("db/OVORB.BAK")) == updated.at("db/OV.ORB"));
  expect_run(run(call), 0, banner + swapped, "");
  Tree expected = updated;
  expected["SATNAMES.LST"] = "a list that stays";
  expect_tree(tree(), expected);
}

TEST_F(UndoTest, WithoutABackupThereIsNothingToUndo) {
  write("OV.ORB", usual_database());
  const Tree before = tree();
  Call call;
  call.arguments = {"--undo"};
  expect_run(run(call), 1, banner, "There is no OVORB.BAK, so there is no update to undo.\n");
  expect_tree(tree(), before);
}

// A backup that is the database under another name, and an update at work
// in the same directory: nothing moves.
TEST_F(UndoTest, ASingleFileOrARunningUpdateStopsTheUndo) {
  write("OV.ORB", usual_database());
  ASSERT_EQ(::symlink("OV.ORB", path("OVORB.BAK").c_str()), 0);
  Call call;
  call.arguments = {"--undo"};
  expect_run(run(call), 1, banner, "OVORB.BAK is the same file as OV.ORB.  Aborting.\n");
  EXPECT_TRUE(read_file_bytes(path("OV.ORB")) == usual_database());
  std::filesystem::remove(path("OVORB.BAK"));
  write("OVORB.BAK", "an earlier backup");
  const Tree before = tree();
  const int directory = ::open(path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX), 0);
  expect_run(run(call), 1, banner, "OV.ORB is being updated by another ovrank.  Aborting.\n");
  ::close(directory);
  expect_tree(tree(), before);
}

}  // namespace
}  // namespace ovrank::testing
