// The undo on a real file system, where the fake host cannot stand in: the
// names swap on a real directory, a real lock of another run stops it, a
// backup that this user may not read is never swapped in, and where a
// failed update left only the backup, it becomes the database again.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

using UndoTest = E2eTest;

const std::string swapped = texts::swapped;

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
  Tree undone = updated;
  undone["db/OV.ORB"] = usual_database();
  undone["db/OVORB.BAK"] = updated.at("db/OV.ORB");
  undone["SATNAMES.LST"] = "a list that stays";
  expect_tree(tree(), undone);
  expect_run(run(call), 0, banner + swapped, "");
  Tree expected = updated;
  expected["SATNAMES.LST"] = "a list that stays";
  expect_tree(tree(), expected);
}

// The lock of another run is a real flock on the directory.
TEST_F(UndoTest, ARunningUpdateStopsTheUndo) {
  write("OV.ORB", usual_database());
  write("OVORB.BAK", "an earlier backup");
  const Tree before = tree();
  const int directory = ::open(path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX), 0);
  Call call;
  call.arguments = {"--undo"};
  expect_run(run(call), 1, banner, texts::update_in_progress);
  ::close(directory);
  expect_tree(tree(), before);
}

// Swapped in, or restored where no database is left.
TEST_F(UndoTest, ABackupThisUserCannotReadIsNeverSwappedIn) {
  for (const bool database_there : {true, false}) {
    SCOPED_TRACE(database_there ? "swap" : "restore");
    if (database_there) write("OV.ORB", usual_database());
    write("OVORB.BAK", database(150, {{0, "OLDSAT"}}));
    const Tree before = tree();
    set_mode("OVORB.BAK", 0);
    Call call;
    call.arguments = {"--undo"};
    call.unprivileged = true;
    call.directory_mode = 0777;
    expect_run(run(call), 1, banner, with_cause(texts::cant_read_backup, EACCES));
    restore_modes();
    expect_tree(tree(), before);
    std::filesystem::remove(path("OV.ORB"));
  }
}

// The database directory named by ORVESSA holds only the backup, as after
// an update whose restore failed: the undo makes it the database again.
TEST_F(UndoTest, OnlyTheBackupLeftBecomesTheDatabase) {
  make_directory("db");
  write("db/OVORB.BAK", usual_database());
  Call call;
  call.orvessa = path("db");
  call.arguments = {"--undo"};
  expect_run(run(call), 0, banner + texts::restored, "");
  expect_tree(tree(), {{"db/", ""}, {"db/OV.ORB", usual_database()}});
  call.arguments = {};
  expect_run(run(call), 0, banner + scanning + export_closing, "");
  expect_tree(tree(), {{"db/", ""}, {"db/OV.ORB", usual_database()},
                       {"SATNAMES.LST", model::exported_list(usual_database())}});
}

}  // namespace
}  // namespace ovrank::testing
