// The failures of an update that no real file system can be made to show on
// demand: memory, the free-space query and its answer, and a rename back of
// the backup that fails after another failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "fault/scenario.h"
#include "files/database.h"

namespace ovrank::fault {
namespace {


// Each buffer of the size of a database, in turn, cannot be had: the
// update stops before its first change.
TEST(UpdateFailure, MemoryThatCannotBeHadChangesNoFile) {
  long failed = 0;
  for (long n = 1;; ++n) {
    FakeHost host;
    lay_out(host, RunKind::update);
    const Snapshot before = host.snapshot();
    host.fail_allocation(n, smallest_database);
    const int status = run(host);
    if (!host.fault_fired()) break;
    ++failed;
    EXPECT_EQ(status, 1) << "allocation " << n;
    EXPECT_EQ(host.err(), texts::no_memory) << "allocation " << n;
    EXPECT_TRUE(same_files(host.snapshot(), before)) << "allocation " << n;
    EXPECT_EQ(host.disk_changes(), 0) << "allocation " << n;
  }
  EXPECT_GE(failed, 3) << "the database, its copy and the new one";
}

// Without an earlier backup to delete, the directory of the database must
// have room for the new one beside the old: the free space asked of it, and
// of no other; a query without an answer is a bad drive. With an earlier
// backup no space is asked for.
TEST(UpdateFailure, FreeSpaceMustHoldTheDatabaseUnlessABackupMakesRoom) {
  const Expected& e = expected();
  const std::uint64_t size = e.old_db.size();
  const std::uint64_t plenty = std::uint64_t(1) << 33;
  struct Case {
    RunKind kind;
    std::uint64_t free_in_database_directory;
    std::uint64_t free_elsewhere;
    bool query_fails;
    std::string err;  // empty: the update is made
  } const cases[] = {
      {RunKind::update, size - 1, plenty, false, texts::no_room_for_backup},
      {RunKind::update, size, 0, false, ""},
      {RunKind::update, plenty, 0, false, ""},
      {RunKind::update, plenty, 0, true, texts::bad_drive},
      {RunKind::update_with_backup, 0, 0, false, ""},
      {RunKind::update_with_backup, 0, 0, true, ""},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(run_name(c.kind)) + ", free " +
                              std::to_string(c.free_in_database_directory) + " in /db and " +
                              std::to_string(c.free_elsewhere) + " elsewhere" +
                              (c.query_fails ? ", no answer" : "");
    FakeHost host;
    lay_out(host, c.kind);
    host.set_free_space(c.free_elsewhere);
    host.set_free_space_in("/db/", c.free_in_database_directory);
    if (c.query_fails) host.fail_calls_starting("free_space", EIO);
    const Snapshot before = host.snapshot();
    const int status = run(host);
    EXPECT_EQ(host.err(), c.err) << where;
    if (!c.err.empty()) {
      EXPECT_EQ(status, 1) << where;
      EXPECT_EQ(host.out(), banner) << where;
      EXPECT_TRUE(same_files(host.snapshot(), before)) << where;
      EXPECT_EQ(host.disk_changes(), 0) << where;
      continue;
    }
    EXPECT_EQ(status, 0) << where;
    EXPECT_EQ(host.out(), banner + updating + e.update.report + list_deleted) << where;
    const Snapshot after = {{"/db", std::nullopt}, {database_path, e.update.database}, {backup_path, e.old_db}};
    EXPECT_TRUE(same_files(host.snapshot(), after)) << where;
  }
}

// After the database became the backup, a failure and then a failed rename
// back: both are reported and the old database stays whole as OVORB.BAK,
// where the next run does not touch it.
TEST(UpdateFailure, FailedRenameBackLeavesTheOldDatabaseAsBackup) {
  struct Case {
    const char* call;
    const char* message;
  } const cases[] = {
      {"give_permissions /db/OVORB.TMP", texts::error_creating_database},
      {"write /db/OVORB.TMP", texts::error_writing_database},
      {"sync /db/OVORB.TMP", texts::error_creating_database},
      {"close /db/OVORB.TMP", texts::error_creating_database},
      {"rename /db/OVORB.TMP -> /db/OV.ORB", texts::error_creating_database},
  };
  const Expected& e = expected();
  for (const Case& c : cases) {
    FakeHost host;
    lay_out(host, RunKind::update);
    host.fail_calls_starting(c.call, EIO);
    host.fail_calls_starting("rename /db/OVORB.BAK -> /db/OV.ORB", EACCES);
    EXPECT_EQ(run(host), 1) << c.call;
    EXPECT_EQ(host.err(), with_cause(c.message, EIO) +
                              with_cause(texts::cant_restore_backup, EACCES))
        << c.call;
    EXPECT_FALSE(host.exists(database_path)) << c.call;
    EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db)) << c.call;
    EXPECT_FALSE(host.exists(new_database_path)) << c.call;
    EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes)) << c.call;

    FakeHost next;
    next.copy_files_from(host);
    next.set_environment("ORVESSA", "/db");
    const Snapshot before = next.snapshot();
    EXPECT_EQ(run(next), 1) << c.call;
    EXPECT_EQ(next.err(), texts::database_not_found) << c.call;
    EXPECT_TRUE(same_files(next.snapshot(), before)) << c.call;
  }
}

}  // namespace
}  // namespace ovrank::fault
