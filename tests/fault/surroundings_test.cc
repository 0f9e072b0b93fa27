// What stands around an update: another run of the program, a database
// that changed since start-up, files that share one node under two names,
// leftovers of an interrupted run, permissions, and a list that fails to
// read. The fake host plays each of them at a chosen call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

bool logged(const FakeHost& host, const std::string& prefix) {
  return std::any_of(host.log().begin(), host.log().end(),
                     [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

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
       "OV.ORB has 100 bytes; a satellite database has 4005 to 65535 bytes.\n"},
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

// A backup that is the database under a second name: deleting it as the
// old backup would delete the only copy.
TEST(Surroundings, ABackupThatIsTheDatabaseItselfIsNeverDeleted) {
  FakeHost host;
  lay_out(host, RunKind::update);
  host.link_file(database_path, backup_path);
  const Snapshot before = host.snapshot();
  EXPECT_EQ(run(host), 1);
  EXPECT_EQ(host.err(), texts::backup_is_database);
  EXPECT_EQ(host.out(), banner);
  EXPECT_TRUE(same_files(host.snapshot(), before));
  EXPECT_FALSE(logged(host, "remove_file"));
  EXPECT_FALSE(logged(host, "rename "));
}

// A leftover temporary file goes by its name; a file that shares its node
// (as a hard link to the database or to any other file) keeps its bytes.
// One that cannot be removed, or one planted after the removal, makes the
// creation fail.
TEST(Surroundings, LeftoverTemporaryFilesAreRemovedNeverWrittenThrough) {
  const Expected& e = expected();
  const std::string precious = "/db/precious";
  struct Case {
    const char* what;
    RunKind kind;
    std::function<void(FakeFileSystem&)> plant;
    std::string err;   // empty: the run completes
    std::string when = "";  // the call before which it is planted; empty: before the run
  } const cases[] = {
      {"OVORB.TMP a link to OV.ORB", RunKind::update,
       [](FakeFileSystem& h) { h.link_file(database_path, new_database_path); }, ""},
      {"OVORB.TMP a link to another file", RunKind::update,
       [&](FakeFileSystem& h) { h.link_file(precious, new_database_path); }, ""},
      {"OVORB.TMP a directory", RunKind::update, [](FakeFileSystem& h) { h.make_directory(new_database_path); },
       with_cause(texts::cant_make_database, EISDIR)},
      {"SATNAMES.TMP a link to OV.ORB", RunKind::export_run,
       [](FakeFileSystem& h) { h.link_file(database_path, new_list_path); }, ""},
      {"SATNAMES.TMP a directory", RunKind::export_run, [](FakeFileSystem& h) { h.make_directory(new_list_path); },
       with_cause(texts::cant_create_list, EISDIR)},
      {"OVORB.TMP linked to another file after the removal", RunKind::update,
       [&](FakeFileSystem& h) { h.link_file(precious, new_database_path); }, with_cause(texts::cant_make_database, EEXIST),
       "open create_new"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    lay_out(host, c.kind);
    host.put_file(precious, "precious bytes");
    if (c.when.empty())
      c.plant(host);
    else
      host.before_call_starting(c.when, c.plant);
    const int status = run(host);
    EXPECT_TRUE(same_bytes(host.file(precious), "precious bytes")) << c.what;
    if (!c.err.empty()) {
      // Nothing changed for good: the old database is back under its name.
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_EQ(host.err(), c.err) << c.what;
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << c.what;
      EXPECT_FALSE(host.exists(backup_path)) << c.what;
      EXPECT_EQ(host.exists(list_path), c.kind == RunKind::update) << c.what;
    } else if (c.kind == RunKind::update) {
      EXPECT_EQ(status, 0) << c.what << host.err();
      expect_update_done(host, e.update.database, e.old_db);
    } else {
      EXPECT_EQ(status, 0) << c.what << host.err();
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << c.what;
      EXPECT_TRUE(same_bytes(host.file(list_path), e.exported)) << c.what;
      EXPECT_FALSE(host.exists(new_list_path)) << c.what;
    }
  }
}

// The new database has the old one's mode, owner and group once all its
// bytes are written (a write could clear the set-ID bits) and before they
// are flushed, so that OV.ORB never shows other permissions.
TEST(Surroundings, TheNewDatabaseTakesTheOldOnesPermissions) {
  FakeHost host;
  lay_out(host, RunKind::update);
  const Permissions shared{true, 02640, 1000, 50};
  host.set_permissions(database_path, shared);
  std::optional<Permissions> at_flush;
  std::optional<std::string> bytes_at_flush;
  host.before_call_starting("sync " + new_database_path, [&](FakeFileSystem& files) {
    at_flush = files.permissions(new_database_path);
    bytes_at_flush = files.file(new_database_path);
  });
  ASSERT_EQ(run(host), 0) << host.err();
  for (const std::optional<Permissions>& seen : {at_flush, host.permissions(database_path)}) {
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->mode, shared.mode);
    EXPECT_EQ(seen->owner, shared.owner);
    EXPECT_EQ(seen->group, shared.group);
  }
  EXPECT_TRUE(bytes_at_flush == expected().update.database);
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
    EXPECT_FALSE(logged(host, "remove_file"));
    EXPECT_FALSE(logged(host, "rename "));
  }
}

}  // namespace
}  // namespace ovrank::fault
