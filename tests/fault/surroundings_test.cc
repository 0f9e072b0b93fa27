// What stands around an update: another run of the program, a database
// that changed since start-up, files that share one node under two names,
// leftovers of an interrupted run, permissions, and a list that fails to
// read. The fake host plays each of them at a chosen call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fault/fault_loop.h"

namespace ovrank::fault {
namespace {

void expect_update_done(const FakeHost& host, const std::string& database, const std::string& backup) {
  EXPECT_TRUE(same_bytes(host.file(database_path), database));
  EXPECT_TRUE(same_bytes(host.file(backup_path), backup));
  EXPECT_FALSE(host.exists(new_database_path));
  EXPECT_FALSE(host.exists(list_path));
}

// The lock of the database directory belongs to the update alone: while
// another run holds it, an update stops before it reads the list (so even a
// list it could not read is no matter), and the export and the dry run,
// which only read OV.ORB, run as ever. OV.ORB missing because that run has
// renamed it is told as the other run at work, not as a database found
// nowhere.
TEST(Surroundings, AnUpdateWaitsForNoOtherButIsRefused) {
  const Expected& e = expected();
  struct Case {
    const char* what;
    RunKind kind;
    std::vector<std::string> arguments;
    std::function<void(FakeHost&)> also;
    int status;
    std::string out, err;
  } const cases[] = {
      {"update", RunKind::update, {}, [](FakeHost&) {}, 1, banner, texts::update_in_progress},
      {"update of a list it could not read", RunKind::update, {},
       [](FakeHost& h) { h.fail_calls_starting("open read SATNAMES.LST", EACCES); }, 1, banner,
       texts::update_in_progress},
      {"update while the other has OV.ORB as OVORB.BAK", RunKind::update, {},
       [](FakeHost& h) {
         h.put_file(backup_path, *h.file(database_path));
         h.erase(database_path);
       },
       1, banner, texts::update_in_progress},
      {"export", RunKind::export_run, {}, [](FakeHost&) {}, 0, banner + export_tail, ""},
      {"dry run", RunKind::update, {"--dry-run"}, [](FakeHost&) {}, 0,
       banner + e.update.report.substr(0, e.update.report.find("\nOV.ORB has been updated.")) +
           texts::dry_run_done,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out(host, c.kind);
    c.also(host);
    const LockResult other = host.lock_directory("/db/");
    ASSERT_EQ(other.outcome, LockOutcome::held);
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, c.arguments), c.status);
    EXPECT_EQ(host.out(), c.out);
    EXPECT_EQ(host.err(), c.err);
    if (c.kind == RunKind::export_run) {
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db));
      EXPECT_TRUE(same_bytes(host.file(list_path), e.exported));
    } else {
      EXPECT_TRUE(same_files(host.snapshot(), before));
    }
  }
}

// Another run may have changed OV.ORB between start-up and the lock; the
// update works on the database as it stands once the lock is held.
TEST(Surroundings, TheDatabaseIsMeasuredAgainOnceTheLockIsHeld) {
  const Expected& e = expected();
  tools::OrbBuilder other_builder(140);
  other_builder.slot(0, "ISS").slot(3, "HUBBLE").slot(7, "OBJ-120");
  const std::string other = other_builder.str();
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> change;
    std::string err;  // empty: the update completes
  } const cases[] = {
      {"replaced by another database", [&](FakeFileSystem& h) { h.put_file(database_path, other); }, ""},
      {"gone", [](FakeFileSystem& h) { h.erase(database_path); }, texts::database_not_found},
      {"cut short", [](FakeFileSystem& h) { h.put_file(database_path, std::string(100, 'x')); },
       texts::fill(texts::database_size_implausible, {"100"})},
  };
  for (const Case& c : cases) {
    FakeHost host;
    lay_out(host, RunKind::update);
    Snapshot changed;
    host.before_call_starting("lock_directory", [&](FakeFileSystem& h) {
      c.change(h);
      changed = h.snapshot();
    });
    const int status = run(host);
    if (c.err.empty()) {
      EXPECT_EQ(status, 0) << c.what << host.err();
      expect_update_done(host, model::updated(other, e.list.names).database, other);
    } else {
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_EQ(host.err(), c.err) << c.what;
      EXPECT_TRUE(same_files(host.snapshot(), changed)) << c.what;
    }
  }
}

// Two runs started together, both with the list: the first updates, and
// the second, once it has the lock, finds the list used up and exports.
TEST(Surroundings, AnUpdateThatFindsTheListUsedUpExports) {
  const Expected& e = expected();
  FakeHost host;
  lay_out(host, RunKind::update);
  host.before_call_starting("lock_directory", [](FakeFileSystem& h) { h.erase(list_path); });
  EXPECT_EQ(run(host), 0) << host.err();
  EXPECT_EQ(host.out(), banner + testing::scanning + testing::export_closing);
  EXPECT_TRUE(same_bytes(host.file(list_path), e.exported));
  EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db));
  EXPECT_FALSE(host.exists(backup_path));
}

// A leftover temporary file goes by its name before the file is made anew
// (the end-to-end test plants every kind of leftover); one planted in the
// moment between the removal and the creation makes the creation fail, and
// whatever it is a name of keeps its bytes.
TEST(Surroundings, ALeftoverPlantedAfterItsRemovalIsNeverWrittenThrough) {
  const Expected& e = expected();
  const std::string precious = "/db/precious";
  struct Case {
    RunKind kind;
    std::string temporary;
    std::string err;
  } const cases[] = {
      {RunKind::update, new_database_path, with_cause(texts::cant_make_database, EEXIST)},
      {RunKind::export_run, new_list_path, with_cause(texts::cant_create_list, EEXIST)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temporary);
    FakeHost host;
    lay_out(host, c.kind);
    host.put_file(precious, "precious bytes");
    const std::string temporary = c.temporary;
    host.before_call_starting("open create_new " + temporary,
                              [&](FakeFileSystem& h) { h.link_file(precious, temporary); });
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    // Nothing changed for good: the old database is under its name.
    Snapshot after = {{"/db", std::nullopt}, {database_path, e.old_db}, {precious, "precious bytes"},
                      {temporary, "precious bytes"}};
    if (c.kind == RunKind::update) after[list_path] = e.list.bytes;
    EXPECT_TRUE(same_files(host.snapshot(), after));
  }
}

// The new database has the old one's mode, owner and group whenever it
// stands as OV.ORB: they are given once all its bytes are written (a write
// clears the set-ID bits), before it takes the name. (What they are on a
// real system, for each kind of user, is the end-to-end test's.)
TEST(Surroundings, TheNewDatabaseTakesTheOldOnesPermissions) {
  const Permissions shared{true, 02640, 1000, 50};
  TriedRun shared_database = tried(RunKind::update);
  shared_database.files = [shared](FakeHost& host) {
    lay_out(host, RunKind::update);
    host.set_permissions(database_path, shared);
  };
  const FaultLoop loop(shared_database);
  long as_the_database = 0;
  const auto check = [&](const FakeHost& host, const std::string& where) {
    if (host.file(database_path) != expected().update.database) return;
    ++as_the_database;
    const std::optional<Permissions> seen = host.permissions(database_path);
    ASSERT_TRUE(seen) << where;
    EXPECT_EQ(seen->mode, shared.mode) << where;
    EXPECT_EQ(seen->owner, shared.owner) << where;
    EXPECT_EQ(seen->group, shared.group) << where;
  };
  loop.each(Fault::kill, [&](const FaultedRun& r) { check(r.host, r.at.where); });
  check(loop.clean(), "at the end");
  EXPECT_GT(as_the_database, 1);
}

// The names are read before the first change: a list that fails on its
// second block stops the update with nothing changed, and says nothing of
// the long line it had read before, nor that an update began. The dry run
// reads in the same order and says the same.
TEST(Surroundings, AListThatCannotBeReadStopsTheUpdateBeforeAnyChange) {
  const std::string list = std::string(3000, 'A') + "\r\n" + std::string(3000, 'B') + "\r\nISS\r\n";
  const std::string warning_a = testing::long_line_warning(std::string(19, 'A'));
  const std::string warning_b = testing::long_line_warning(std::string(19, 'B'));
  auto lay_out_long_list = [&](FakeHost& h) {
    lay_out(h, RunKind::update);
    h.put_file(list_path, list);
  };
  const std::vector<std::string> runs[] = {{}, {"--dry-run"}};
  for (const std::vector<std::string>& arguments : runs) {
    FakeHost clean;
    lay_out_long_list(clean);
    ASSERT_EQ(run(clean, arguments), 0) << clean.err();
    ASSERT_EQ(clean.err(), warning_a + warning_b);
    std::vector<long> list_reads;
    for (std::size_t i = 0; i < clean.log().size(); ++i)
      if (clean.log()[i] == "read " + list_path) list_reads.push_back(static_cast<long>(i) + 1);
    ASSERT_GE(list_reads.size(), 2u);

    FakeHost host;
    lay_out_long_list(host);
    const Snapshot before = host.snapshot();
    host.fail_call(list_reads[1], EIO);
    EXPECT_EQ(run(host, arguments), 1);
    EXPECT_EQ(host.err(), with_cause(texts::cant_read_list, EIO));
    EXPECT_EQ(host.out(), banner);
    EXPECT_TRUE(same_files(host.snapshot(), before));
    EXPECT_EQ(host.disk_changes(), 0);
  }
}

}  // namespace
}  // namespace ovrank::fault
