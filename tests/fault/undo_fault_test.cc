// The undo over the fake host, by each of its three ways: an exchange of two
// names in one step, a second name of the database, and three renames.
// Every call failed, failed from then on, stopped dead or interrupted in
// turn; after each, both databases must be there under a name that the
// message gives, and the next run of any kind ends with them as OV.ORB and
// OVORB.BAK.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "fault/fault_loop.h"

namespace ovrank::fault {
namespace {

using File = std::optional<std::string>;

const std::vector<std::string> undo = {"--undo"};
const std::string swap_path = "/db/OVORB.SWP";

// The database after an update, with the one before it as the backup.
const std::string& updated_db() { return expected().update.database; }
const std::string& earlier_db() { return expected().old_db; }

enum class Way { exchange, link, renames };
const Way ways[] = {Way::exchange, Way::link, Way::renames};

std::string way_name(Way way) {
  return way == Way::exchange ? "exchange" : way == Way::link ? "second name" : "three renames";
}

// The database in /db, on a file system that can do what the way needs.
LayOut file_system_for(Way way) {
  return [way](FakeHost& host) {
    host.set_environment("ORVESSA", "/db");
    host.set_exchange_supported(way == Way::exchange);
    host.set_links_supported(way != Way::renames);
  };
}

void updated_database_with_backup(FakeHost& host) {
  host.make_directory("/db");
  host.put_file(database_path, updated_db());
  host.put_file(backup_path, earlier_db());
}

TriedRun undo_by(Way way) { return {file_system_for(way), updated_database_with_backup, undo}; }

void lay_out_undo(FakeHost& host, Way way) {
  file_system_for(way)(host);
  updated_database_with_backup(host);
}

// The three names of the database directory, as the files stand.
Snapshot databases(File database, File backup, File swap = std::nullopt) {
  Snapshot files = {{"/db", std::nullopt}};
  if (database) files[database_path] = *database;
  if (backup) files[backup_path] = *backup;
  if (swap) files[swap_path] = *swap;
  return files;
}

TEST(Undo, TwiceGivesBackTheOriginalBytesAndLeavesNoOtherName) {
  for (const Way way : ways) {
    SCOPED_TRACE(way_name(way));
    FakeHost host;
    lay_out_undo(host, way);
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_EQ(host.out(), banner + texts::swapped);
    EXPECT_TRUE(same_files(host.snapshot(), databases(earlier_db(), updated_db())));
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_TRUE(same_files(host.snapshot(), databases(updated_db(), earlier_db())));
  }
}

// Refused, or failed before the first move: nothing moves, not even for a
// while.
TEST(Undo, ARefusedUndoMovesNothing) {
  struct Case {
    const char* what;
    Way way;
    std::function<void(FakeHost&)> change;  // of the updated database and its backup
    std::string err;
    bool another_run = false;  // holds the lock of the database directory
  };
  const auto none = [](FakeHost&) {};
  const Case cases[] = {
      {"no backup", Way::renames, [](FakeHost& h) { h.erase(backup_path); }, texts::no_backup_to_undo},
      {"a directory", Way::renames, [](FakeHost& h) { h.erase(backup_path), h.make_directory(backup_path); },
       texts::backup_is_directory},
      {"too short", Way::renames, [](FakeHost& h) { h.put_file(backup_path, std::string(4004, 'x')); },
       texts::fill(texts::backup_size_implausible, {"4004"})},
      {"too long", Way::renames, [](FakeHost& h) { h.put_file(backup_path, std::string(65536, 'x')); },
       texts::fill(texts::backup_size_implausible, {"65536"})},
      {"unreadable", Way::renames, [](FakeHost& h) { h.cut_reads(backup_path, 0, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"shorter than it was measured", Way::renames, [](FakeHost& h) { h.cut_reads(backup_path, 4100); },
       with_cause(texts::cant_read_backup, EIO)},
      {"not to be opened", Way::renames,
       [](FakeHost& h) { h.fail_calls_starting("open read " + backup_path, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"not to be looked at", Way::renames,
       [](FakeHost& h) { h.fail_calls_starting("lstat " + backup_path, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"not to be measured", Way::renames,
       [](FakeHost& h) { h.fail_calls_starting("stat " + backup_path, EIO); },
       with_cause(texts::cant_read_backup, EIO)},
      // Without a database, only a backup that could be one takes its name.
      {"too short, and no OV.ORB", Way::renames,
       [](FakeHost& h) { h.erase(database_path), h.put_file(backup_path, std::string(4004, 'x')); },
       texts::database_not_found},
      {"the database itself under a second name", Way::exchange,
       [](FakeHost& h) { h.erase(backup_path), h.link_file(database_path, backup_path); },
       texts::backup_is_database},
      {"another run at work", Way::exchange, none, texts::update_in_progress, true},
      {"an exchange that fails", Way::exchange, [](FakeHost& h) { h.fail_calls_starting("exchange", EIO); },
       with_cause(texts::cant_swap, EIO) + texts::swap_put_back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out_undo(host, c.way);
    c.change(host);
    std::unique_ptr<DirectoryLock> other_run;
    if (c.another_run) other_run = host.lock_directory("/db/").lock;
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_TRUE(same_files(host.snapshot(), before));
    EXPECT_EQ(host.disk_changes(), 0);
  }
}

// Where no database is found, the backup becomes the database again, in
// the database directory or in the current one; a database that no run
// accepts is swapped aside like any other. A backup that cannot take the
// name stays as it is, and the run says why.
TEST(Undo, RestoresWhereTheDatabaseIsMissingOrUnusable) {
  const std::string short_file(100, 'x');
  struct Case {
    const char* what;
    std::string directory;  // of the backup: the database directory, or the current one
    File database;          // OV.ORB beside it
    bool rename_fails;      // of the backup to OV.ORB
    int status;
    std::string out, err;
    File database_after, backup_after;
  };
  const std::string refused = with_cause(texts::cant_rename_backup_to_database, EACCES);
  const Case cases[] = {
      {"no OV.ORB", "/db/", std::nullopt, false, 0, texts::restored, "", earlier_db(), std::nullopt},
      {"no OV.ORB, the rename refused", "/db/", std::nullopt, true, 1, "", refused, std::nullopt, earlier_db()},
      {"an OV.ORB too short", "/db/", short_file, false, 0, texts::swapped, "", earlier_db(), short_file},
      {"no OV.ORB", "", std::nullopt, false, 0, texts::restored, "", earlier_db(), std::nullopt},
      {"no OV.ORB, the rename refused", "", std::nullopt, true, 1, "", refused, std::nullopt, earlier_db()},
      {"an OV.ORB too short", "", short_file, false, 0, texts::swapped, "", earlier_db(), short_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.directory.empty() ? ", in the current directory" : ""));
    FakeHost host;
    file_system_for(Way::renames)(host);
    host.make_directory("/db");
    host.put_file(c.directory + "OVORB.BAK", earlier_db());
    if (c.database) host.put_file(c.directory + "OV.ORB", *c.database);
    if (c.rename_fails)
      host.fail_calls_starting("rename " + c.directory + "OVORB.BAK -> " + c.directory + "OV.ORB", EACCES);
    EXPECT_EQ(run(host, undo), c.status);
    EXPECT_EQ(host.out(), banner + c.out);
    EXPECT_EQ(host.err(), c.err);
    Snapshot after = {{"/db", std::nullopt}};
    if (c.database_after) after[c.directory + "OV.ORB"] = *c.database_after;
    if (c.backup_after) after[c.directory + "OVORB.BAK"] = *c.backup_after;
    EXPECT_TRUE(same_files(host.snapshot(), after));
  }
}

// Interrupts wait from the first change of a name until the names are
// flushed: an undo holds them to the end of the run, the finish of a stopped
// one only until the run goes on with its own work. A stop signal before
// any call of a restore, or of a finish of a stopped swap that a run goes on
// from, finds the names as they were or all moved, never half, and the run
// ends by it once they are and it has said so. (The swap's own ways are
// held so by BothDatabasesAlwaysStayWhole.)
TEST(Undo, AStopSignalNeverFindsTheNamesHalfMoved) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    File database, backup, swap;
    File database_moved, backup_moved;
    const char* said;  // once the names moved
  };
  const File none;
  const Case cases[] = {
      {"restore", undo, none, earlier_db(), none, earlier_db(), none, texts::restored},
      {"finish, then export", {}, none, earlier_db(), updated_db(), earlier_db(), updated_db(),
       texts::finished_swap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto files = [&](FakeHost& h) {
      h.make_directory("/db");
      if (c.database) h.put_file(database_path, *c.database);
      if (c.backup) h.put_file(backup_path, *c.backup);
      if (c.swap) h.put_file(swap_path, *c.swap);
    };
    FaultLoop({file_system_for(Way::renames), files, c.arguments}).each(Fault::stop_signal, [&](const FaultedRun& r) {
      EXPECT_EQ(r.status, -1) << r.at.where;
      const bool moved = r.host.disk_changes() > 0;
      const Snapshot after = moved ? databases(c.database_moved, c.backup_moved)
                                   : databases(c.database, c.backup, c.swap);
      // What the export that goes on from the finish leaves is its own.
      Snapshot in_db;
      for (const auto& entry : r.host.snapshot())
        if (entry.first.rfind("/db", 0) == 0) in_db.insert(entry);
      EXPECT_TRUE(same_files(in_db, after)) << r.at.where;
      // The signal waited for the run to say what it did.
      const std::string said = banner + (moved ? c.said : "");
      EXPECT_EQ(r.host.out().substr(0, said.size()), said) << r.at.where;
      if (c.arguments == undo) {
        EXPECT_EQ(r.host.out(), said) << r.at.where;
      }
      EXPECT_EQ(r.host.err(), "") << r.at.where;
    });
  }
}

// Where a failed swap leaves the two databases, as its last line says.
enum class Left { as_they_were, database_as_swap, both_moved, swap_linked };

Left left_as_said(const std::string& err) {
  const std::string finishes = texts::next_run_finishes;
  if (ends_with(err, texts::database_left_as_swap + finishes)) return Left::database_as_swap;
  if (ends_with(err, texts::both_databases_moved + finishes)) return Left::both_moved;
  if (ends_with(err, texts::swap_linked + finishes)) return Left::swap_linked;
  return Left::as_they_were;
}

// The two names of one file tell it by its identity, which asking for
// counts as a call.
void expect_left(FakeHost& host, Left left, const std::string& where) {
  switch (left) {
    case Left::as_they_were:
      EXPECT_TRUE(same_files(host.snapshot(), databases(updated_db(), earlier_db()))) << where;
      break;
    case Left::database_as_swap:
      EXPECT_TRUE(same_files(host.snapshot(), databases(std::nullopt, earlier_db(), updated_db()))) << where;
      break;
    case Left::both_moved:
      EXPECT_TRUE(same_files(host.snapshot(), databases(earlier_db(), std::nullopt, updated_db()))) << where;
      break;
    case Left::swap_linked: {
      EXPECT_TRUE(same_files(host.snapshot(), databases(updated_db(), earlier_db(), updated_db()))) << where;
      EXPECT_EQ(host.status(swap_path, Links::follow).identity, host.status(database_path, Links::follow).identity)
          << where;
      break;
    }
  }
}

// Each step that fails, and each step back that fails after it: told, and
// the databases where the run says they are.
TEST(Undo, EachFailedStepIsPutBackAndTold) {
  struct Case {
    Way way;
    std::vector<std::string> failing;
    std::string err;
    Left left;
  };
  const std::string to_swap = "rename /db/OV.ORB -> /db/OVORB.SWP";
  const std::string backup_to_database = "rename /db/OVORB.BAK -> /db/OV.ORB";
  const std::string backup_over_database = "replace /db/OVORB.BAK -> /db/OV.ORB";
  const std::string swap_to_backup = "rename /db/OVORB.SWP -> /db/OVORB.BAK";
  const std::string swap_back = "rename /db/OVORB.SWP -> /db/OV.ORB";
  const std::string database_back = "rename /db/OV.ORB -> /db/OVORB.BAK";
  const std::string unlink_swap = "remove /db/OVORB.SWP";
  const auto cause = [](const char* text) { return with_cause(text, EACCES); };
  const std::string finishes = texts::next_run_finishes;
  const Case cases[] = {
      {Way::renames, {to_swap}, cause(texts::cant_rename_database_to_swap) + texts::swap_put_back,
       Left::as_they_were},
      {Way::renames, {backup_to_database},
       cause(texts::cant_rename_backup_to_database) + texts::swap_put_back, Left::as_they_were},
      {Way::renames, {backup_to_database, swap_back},
       cause(texts::cant_rename_backup_to_database) + cause(texts::cant_rename_swap_back) +
           texts::database_left_as_swap + finishes,
       Left::database_as_swap},
      {Way::renames, {swap_to_backup}, cause(texts::cant_rename_swap_to_backup) + texts::swap_put_back,
       Left::as_they_were},
      {Way::renames, {swap_to_backup, database_back},
       cause(texts::cant_rename_swap_to_backup) + cause(texts::cant_rename_database_back) +
           texts::both_databases_moved + finishes,
       Left::both_moved},
      {Way::renames, {swap_to_backup, swap_back},
       cause(texts::cant_rename_swap_to_backup) + cause(texts::cant_rename_swap_back) +
           texts::database_left_as_swap + finishes,
       Left::database_as_swap},
      {Way::link, {backup_over_database},
       cause(texts::cant_rename_backup_to_database) + texts::swap_put_back, Left::as_they_were},
      {Way::link, {backup_over_database, unlink_swap},
       cause(texts::cant_rename_backup_to_database) + cause(texts::cant_remove_swap) +
           texts::swap_linked + finishes,
       Left::swap_linked},
      {Way::link, {swap_to_backup},
       cause(texts::cant_rename_swap_to_backup) + texts::both_databases_moved + finishes,
       Left::both_moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(way_name(c.way) + ": " + c.failing.back());
    FakeHost host;
    lay_out_undo(host, c.way);
    for (const std::string& call : c.failing) host.fail_calls_starting(call, EACCES);
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    expect_left(host, c.left, c.failing.back());
  }
}

// --- the next run after an undo that was stopped ----------------------------

struct NextRun {
  const char* name;
  std::vector<std::string> arguments;
  bool list;     // SATNAMES.LST stands ready
  bool updates;  // the run replaces OV.ORB with a rebuilt one
};

const NextRun next_runs[] = {
    {"export", {}, false, false},
    {"update", {}, true, true},
    {"dry run", {"--dry-run"}, true, false},
    {"edit --yes", {"--edit", "--yes"}, true, true},
    {"undo", {"--undo"}, false, false},
};

bool one_of_the_two(const std::optional<std::string>& file) {
  return file == updated_db() || file == earlier_db();
}

// The run after a stopped undo finishes it and does its own work: both
// databases end as OV.ORB and OVORB.BAK (an update keeps only the one it
// rebuilds, as the backup, as every update does).
void expect_next_runs_end_whole(const FaultLoop& loop, const FakeHost& stopped, const std::string& where) {
  for (const NextRun& next : next_runs) {
    const std::unique_ptr<FakeHost> host = loop.next_host(stopped);
    if (next.list) host->put_file(list_path, expected().list.bytes);
    const std::string what = where + ", then " + next.name;
    ASSERT_EQ(run(*host, next.arguments), 0) << what << ": " << host->err();
    EXPECT_FALSE(host->exists(swap_path)) << what;
    const std::optional<std::string> database = host->file(database_path);
    const std::optional<std::string> backup = host->file(backup_path);
    if (next.updates) {
      ASSERT_TRUE(one_of_the_two(backup)) << what;
      EXPECT_TRUE(same_bytes(database, model::updated(*backup, expected().list.names).database)) << what;
    } else {
      EXPECT_TRUE(one_of_the_two(database) && one_of_the_two(backup) && database != backup)
          << what;
    }
  }
}

// Where the two databases are: swapped after a swap that ended well, each
// under a name after one stopped dead, and where the message says after a
// failure.
void expect_both_databases(const FaultedRun& r) {
  FakeHost& host = r.host;
  const std::string& where = r.at.where;
  if (r.status == 0) {
    EXPECT_TRUE(same_files(host.snapshot(), databases(earlier_db(), updated_db()))) << where;
    EXPECT_EQ(host.out(), banner + texts::swapped) << where;
    return;
  }
  if (r.status == -1) {
    const std::vector<File> files = {host.file(database_path), host.file(backup_path), host.file(swap_path)};
    EXPECT_EQ(std::count(files.begin(), files.end(), earlier_db()), 1) << where;
    EXPECT_GE(std::count(files.begin(), files.end(), updated_db()), 1) << where;
    return;
  }
  EXPECT_EQ(r.status, 1) << where;
  EXPECT_EQ(host.out(), banner) << where;
  EXPECT_FALSE(host.err().empty()) << where;
  expect_left(host, left_as_said(host.err()), where + ": " + host.err());
}

// What a failure of the call at the index of a clean undo's log must look
// like: its own message, and where the databases are.
Outcome outcome_of_undo_failure(const std::vector<std::string>& log, std::size_t index, int cause) {
  const std::string& call = log[index];
  auto starts = [&](const std::string& text) { return call.rfind(text, 0) == 0; };
  auto failure = [&](const char* text, const std::string& then) { return Outcome{1, with_cause(text, cause) + then}; };
  const std::string put_back = texts::swap_put_back;
  // Start-up looks for the database once more under the lock, where a
  // failure leaves it found nowhere.
  if (starts("stat " + database_path))
    return done_before(log, index, "lock_directory /db/") ? Outcome{1, texts::database_not_found} : Outcome{0, ""};
  if (starts("lstat " + backup_path) || starts("stat " + backup_path) || starts("open read " + backup_path) ||
      starts("read " + backup_path))
    return failure(texts::cant_read_backup, "");
  if (starts("exchange ")) return failure(texts::cant_swap, put_back);
  if (starts("rename " + database_path + " -> " + swap_path))
    return failure(texts::cant_rename_database_to_swap, put_back);
  if (starts("rename " + backup_path + " -> " + database_path) || starts("replace " + backup_path + " -> " + database_path))
    return failure(texts::cant_rename_backup_to_database, put_back);
  // After the backup replaced the database, the one aside has no way back.
  if (starts("rename " + swap_path + " -> " + backup_path))
    return done_before(log, index, "replace " + backup_path + " -> " + database_path)
               ? failure(texts::cant_rename_swap_to_backup,
                         std::string(texts::both_databases_moved) + texts::next_run_finishes)
               : failure(texts::cant_rename_swap_to_backup, put_back);
  // Without an interrupted undo to finish, a second name, a lock or a flush,
  // the swap goes its way.
  return Outcome{0, ""};
}

// A stop signal at any call while the backup cannot take the database's
// name: where it waited, the swap is put back and its failure written
// before the signal ends the run.
TEST(UndoFaultInjection, AFailedSwapIsWrittenBeforeAWaitingSignalEndsTheRun) {
  const std::string failure = with_cause(texts::cant_rename_backup_to_database, EIO) + texts::swap_put_back;
  TriedRun failing = undo_by(Way::renames);
  failing.files = [](FakeHost& host) {
    updated_database_with_backup(host);
    host.fail_calls_starting("rename " + backup_path, EIO);
  };
  failing.status = 1;
  long waited = 0;
  FaultLoop(failing).each(Fault::stop_signal, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    const bool changed = r.host.disk_changes() > 0;
    waited += changed ? 1 : 0;
    EXPECT_TRUE(same_files(r.host.snapshot(), databases(updated_db(), earlier_db()))) << r.at.where;
    EXPECT_EQ(r.host.out(), banner) << r.at.where;
    EXPECT_EQ(r.host.err(), changed ? failure : "") << r.at.where;
  });
  EXPECT_GT(waited, 0);
}

// An undo stopped dead at any of its calls, then run again: exactly one
// swap has taken effect since before the first, until the first had made
// its last change; once it had, it was complete, and the second swaps back.
TEST(UndoFaultInjection, AStoppedUndoRunAgainSwapsOnce) {
  for (const Way way : ways) {
    const FaultLoop loop(undo_by(way));
    loop.each(Fault::kill, [&](const FaultedRun& first) {
      const std::string where = way_name(way) + ", " + first.at.where;
      EXPECT_EQ(first.status, -1) << where;
      const bool first_complete = same_files(first.host.snapshot(), databases(earlier_db(), updated_db()));
      const std::unique_ptr<FakeHost> again = loop.next_host(first.host);
      EXPECT_EQ(run(*again, undo), 0) << where << ": " << again->err();
      const Snapshot swapped_once = databases(earlier_db(), updated_db());
      const Snapshot swapped_back = databases(updated_db(), earlier_db());
      EXPECT_TRUE(same_files(again->snapshot(), first_complete ? swapped_back : swapped_once)) << where;
    });
  }
}

// Fail call N, fail every call from N on, stop the run dead at call N, or
// send an interrupt before call N: that one never stops the swap halfway.
// After each, every kind of run is started once on what was left.
TEST(UndoFaultInjection, BothDatabasesAlwaysStayWhole) {
  const struct {
    Fault fault;
    ErrorCode cause;
  } plans[] = {{Fault::failure, EIO}, {Fault::lasting_failure, EACCES}, {Fault::kill, 0}, {Fault::stop_signal, 0}};
  for (const Way way : ways) {
    const FaultLoop loop(undo_by(way));
    for (const auto& plan : plans) {
      loop.each(plan.fault, [&](const FaultedRun& r) {
        const std::string where = way_name(way) + ", " + r.at.where;
        if (plan.fault == Fault::failure) {
          const Outcome told = outcome_of_undo_failure(loop.log(), r.at.index, r.at.cause);
          EXPECT_EQ(r.status, told.status) << where;
          EXPECT_EQ(r.host.err(), told.err) << where;
        }
        expect_both_databases({{r.at.fault, r.at.index, r.at.logged, r.at.cause, where}, r.host, r.status});
        if (plan.fault == Fault::stop_signal) {
          EXPECT_FALSE(r.host.exists(swap_path)) << where;
        }
        expect_next_runs_end_whole(loop, r.host, where);
      }, {plan.cause});
    }
    std::cout << "[ points   ] undo by " << way_name(way) << ": " << loop.log().size()
              << " calls, each stopped dead and interrupted, each that can fail failed once"
                 " and for good, then each kind of run"
              << std::endl;
  }
}

// The states a stopped undo can leave, laid out by hand, before each kind
// of run: the run finishes the swap, or takes back one that changed
// nothing yet, says which, and goes on with its own work. An undo that
// finished the swap stops there: that swap was the undo. So exactly one swap
// has taken effect after the undo, however often it was stopped and run.
TEST(InterruptedUndo, EveryRunFinishesItFirst) {
  using File = std::optional<std::string>;
  struct State {
    const char* what;
    File database, backup, swap;
    bool linked;  // OVORB.SWP a second name of OV.ORB
    const char* said;
    File database_after, backup_after;  // once the stopped swap is dealt with
  };
  const File none;
  const State states[] = {
      {"moved aside, the backup still in place", none, earlier_db(), updated_db(), false,
       texts::finished_swap, earlier_db(), updated_db()},
      {"the backup in place of the database", earlier_db(), none, updated_db(), false,
       texts::finished_swap, earlier_db(), updated_db()},
      {"a second name of the database", updated_db(), earlier_db(), none, true,
       texts::took_back_swap, updated_db(), earlier_db()},
      {"nothing but the one aside", none, none, updated_db(), false, texts::finished_swap,
       updated_db(), none},
  };
  for (const State& s : states) {
    FakeHost host;
    host.make_directory("/db");
    if (s.database) host.put_file(database_path, *s.database);
    if (s.backup) host.put_file(backup_path, *s.backup);
    if (s.swap) host.put_file(swap_path, *s.swap);
    if (s.linked) host.link_file(database_path, swap_path);
    for (const NextRun& next : next_runs) {
      const std::string where = std::string(s.what) + ", then " + next.name;
      // The files as the finish leaves them, and the same run made on them:
      // the run after the stopped swap says what it did, then does just
      // that. An undo that finished the swap stops there.
      FakeHost finished;
      finished.make_directory("/db");
      if (s.database_after) finished.put_file(database_path, *s.database_after);
      if (s.backup_after) finished.put_file(backup_path, *s.backup_after);
      std::string then_said = banner;
      if (std::string(next.name) != "undo" || s.said == texts::took_back_swap) {
        finished.set_environment("ORVESSA", "/db");
        if (next.list) finished.put_file(list_path, expected().list.bytes);
        EXPECT_EQ(run(finished, next.arguments), 0) << where << ": " << finished.err();
        then_said = finished.out();
      }
      FakeHost each;
      each.copy_files_from(host);
      each.set_environment("ORVESSA", "/db");
      if (next.list) each.put_file(list_path, expected().list.bytes);
      EXPECT_EQ(run(each, next.arguments), 0) << where;
      EXPECT_EQ(each.out(), banner + s.said + then_said.substr(banner.size())) << where;
      EXPECT_EQ(each.err(), finished.err()) << where;
      EXPECT_TRUE(same_files(each.snapshot(), finished.snapshot())) << where;
    }
  }
}

// A step of the finish that fails stops the run with its cause; what moved
// before it stays moved, and a failed move says that the next run finishes
// the swap.
TEST(InterruptedUndo, AFailedStepStopsTheRunWhereItFailed) {
  using File = std::optional<std::string>;
  struct Case {
    const char* failing;
    File database, backup, swap;  // before the run
    bool linked;                  // OVORB.SWP a second name of OV.ORB
    std::string err;
    File database_after, backup_after, swap_after;
  };
  const File none;
  const std::string finishes = texts::next_run_finishes;
  const auto cause = [](const char* text, int e) { return with_cause(text, e); };
  const Case cases[] = {
      {"lstat /db/OV.ORB", none, earlier_db(), updated_db(), false,
       cause(texts::cant_finish_swap, EIO), none, earlier_db(), updated_db()},
      {"lstat /db/OVORB.BAK", none, earlier_db(), updated_db(), false,
       cause(texts::cant_finish_swap, EIO), none, earlier_db(), updated_db()},
      {"rename /db/OVORB.BAK -> /db/OV.ORB", none, earlier_db(), updated_db(), false,
       cause(texts::cant_rename_backup_to_database, EIO) + finishes, none, earlier_db(), updated_db()},
      {"rename /db/OVORB.SWP -> /db/OVORB.BAK", none, earlier_db(), updated_db(), false,
       cause(texts::cant_rename_swap_to_backup, EIO) + finishes, earlier_db(), none, updated_db()},
      {"rename /db/OVORB.SWP -> /db/OV.ORB", none, none, updated_db(), false,
       cause(texts::cant_rename_swap_to_database, EIO) + finishes, none, none, updated_db()},
      {"rename /db/OVORB.SWP -> /db/OVORB.BAK", earlier_db(), none, updated_db(), false,
       cause(texts::cant_rename_swap_to_backup, EIO) + finishes, earlier_db(), none, updated_db()},
      {"stat /db/OVORB.SWP", updated_db(), earlier_db(), none, true,
       cause(texts::cant_finish_swap, EIO), updated_db(), earlier_db(), updated_db()},
      {"remove /db/OVORB.SWP", updated_db(), earlier_db(), none, true,
       cause(texts::cant_remove_swap, EIO) + finishes, updated_db(), earlier_db(), updated_db()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeHost host;
    host.set_environment("ORVESSA", "/db");
    host.make_directory("/db");
    if (c.database) host.put_file(database_path, *c.database);
    if (c.backup) host.put_file(backup_path, *c.backup);
    if (c.swap) host.put_file(swap_path, *c.swap);
    if (c.linked) host.link_file(database_path, swap_path);
    host.fail_calls_starting(c.failing, EIO);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_TRUE(same_bytes(host.file(database_path), c.database_after));
    EXPECT_TRUE(same_bytes(host.file(backup_path), c.backup_after));
    EXPECT_TRUE(same_bytes(host.file(swap_path), c.swap_after));
  }
}

TEST(InterruptedUndo, ThreeDatabasesAreLeftForTheUserToChoose) {
  FakeHost host;
  lay_out_undo(host, Way::renames);
  host.put_file(swap_path, "a third database");
  host.put_file(list_path, expected().list.bytes);
  const Snapshot before = host.snapshot();
  EXPECT_EQ(run(host), 1);
  EXPECT_EQ(host.out(), banner);
  EXPECT_EQ(host.err(), texts::three_databases);
  EXPECT_TRUE(same_files(host.snapshot(), before));
}

}  // namespace
}  // namespace ovrank::fault
