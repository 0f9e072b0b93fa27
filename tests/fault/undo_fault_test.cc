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

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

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

void lay_out_undo(FakeHost& host, Way way) {
  host.set_environment("ORVESSA", "/db");
  host.make_directory("/db");
  host.put_file(database_path, updated_db());
  host.put_file(backup_path, earlier_db());
  host.set_exchange_supported(way == Way::exchange);
  host.set_links_supported(way != Way::renames);
}

TEST(Undo, TwiceGivesBackTheOriginalBytesAndLeavesNoOtherName) {
  for (const Way way : ways) {
    SCOPED_TRACE(way_name(way));
    FakeHost host;
    lay_out_undo(host, way);
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_EQ(host.out(), banner + texts::swapped);
    EXPECT_TRUE(same_bytes(host.file(database_path), earlier_db()));
    EXPECT_TRUE(same_bytes(host.file(backup_path), updated_db()));
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_TRUE(same_bytes(host.file(database_path), updated_db()));
    EXPECT_TRUE(same_bytes(host.file(backup_path), earlier_db()));
    EXPECT_EQ(host.paths(), (std::vector<std::string>{"/db", database_path, backup_path}));
  }
}

// Refused before anything moves.
TEST(Undo, WithoutAUsableBackupNothingMoves) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> backup;  // what stands as OVORB.BAK
    std::string err;
  };
  const Case cases[] = {
      {"no backup", [](FakeHost& h) { h.erase(backup_path); },
       "There is no OVORB.BAK, so there is no update to undo.\n"},
      {"a directory", [](FakeHost& h) { h.erase(backup_path), h.make_directory(backup_path); },
       "OVORB.BAK is a directory, not a satellite database.\n"},
      {"too short", [](FakeHost& h) { h.put_file(backup_path, std::string(4004, 'x')); },
       "OVORB.BAK has 4004 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {"too long", [](FakeHost& h) { h.put_file(backup_path, std::string(65536, 'x')); },
       "OVORB.BAK has 65536 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {"unreadable", [](FakeHost& h) { h.cut_reads(backup_path, 0, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"shorter than it was measured", [](FakeHost& h) { h.cut_reads(backup_path, 4100); },
       with_cause(texts::cant_read_backup, EIO)},
      {"not to be opened", [](FakeHost& h) { h.fail_calls_starting("open read " + backup_path, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"not to be looked at", [](FakeHost& h) { h.fail_calls_starting("lstat " + backup_path, EACCES); },
       with_cause(texts::cant_read_backup, EACCES)},
      {"not to be measured", [](FakeHost& h) { h.fail_calls_starting("stat " + backup_path, EIO); },
       with_cause(texts::cant_read_backup, EIO)},
      // Without a database, only a backup that could be one takes its name.
      {"too short, and no OV.ORB",
       [](FakeHost& h) { h.erase(database_path), h.put_file(backup_path, std::string(4004, 'x')); },
       texts::database_not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out_undo(host, Way::renames);
    c.backup(host);
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_TRUE(same_files(host.snapshot(), before));
  }
}

// Another run at work on the directory, and a backup that is the database
// under a second name.
TEST(Undo, ARunningUpdateOrASingleFileStopsTheUndo) {
  for (const bool busy : {true, false}) {
    FakeHost host;
    lay_out_undo(host, Way::exchange);
    std::unique_ptr<DirectoryLock> other_run;
    if (busy) {
      other_run = host.lock_directory("/db/").lock;
    } else {
      host.erase(backup_path);
      host.link_file(database_path, backup_path);
    }
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.err(), busy ? texts::update_in_progress : texts::backup_is_database);
    EXPECT_TRUE(same_files(host.snapshot(), before));
  }
}

// Where no database is found, the backup becomes the database again; a
// database that no run accepts is swapped aside like any other.
TEST(Undo, RestoresWhereTheDatabaseIsMissingOrUnusable) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> change;
    std::string out;
    std::optional<std::string> database, backup;
  };
  const std::string short_file(100, 'x');
  const Case cases[] = {
      {"no OV.ORB", [](FakeHost& h) { h.erase(database_path); }, texts::restored, earlier_db(),
       std::nullopt},
      {"an OV.ORB too short", [&](FakeHost& h) { h.put_file(database_path, short_file); },
       texts::swapped, earlier_db(), short_file},
      {"no OV.ORB, and OVORB.BAK only in the current directory",
       [](FakeHost& h) {
         h.erase(database_path);
         h.erase(backup_path);
         h.put_file("OVORB.BAK", earlier_db());
       },
       texts::restored, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out_undo(host, Way::renames);
    c.change(host);
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_EQ(host.out(), banner + c.out);
    EXPECT_TRUE(same_bytes(host.file(database_path), c.database));
    EXPECT_TRUE(same_bytes(host.file(backup_path), c.backup));
  }
  FakeHost host;
  lay_out_undo(host, Way::renames);
  host.erase(database_path);
  host.erase(backup_path);
  host.put_file("OVORB.BAK", earlier_db());
  ASSERT_EQ(run(host, undo), 0);
  EXPECT_TRUE(same_bytes(host.file("OV.ORB"), earlier_db()));
  EXPECT_FALSE(host.exists("OVORB.BAK"));

  // A backup that cannot take the name stays as it is, and the run says why.
  FakeHost refused;
  lay_out_undo(refused, Way::renames);
  refused.erase(database_path);
  refused.fail_calls_starting("rename " + backup_path + " -> " + database_path, EACCES);
  EXPECT_EQ(run(refused, undo), 1);
  EXPECT_EQ(refused.out(), banner);
  EXPECT_EQ(refused.err(), with_cause(texts::cant_rename_backup_to_database, EACCES));
  EXPECT_FALSE(refused.exists(database_path));
  EXPECT_TRUE(same_bytes(refused.file(backup_path), earlier_db()));
}

// Interrupts wait from the first change of a name until the names are
// flushed: an undo holds them to the end of the run, the finish of a stopped
// one only until the run goes on with its own work.
// A stop signal before any call of a restore, or of a finish of a stopped
// swap that a run goes on from, finds the names as they were or all moved,
// never half, and the run ends by it once they are and it has said so. (The swap's own ways
// are held so by BothDatabasesAlwaysStayWhole.)
TEST(Undo, AStopSignalNeverFindsTheNamesHalfMoved) {
  using File = std::optional<std::string>;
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
    const auto lay_out_case = [&](FakeHost& h) {
      lay_out_undo(h, Way::renames);
      h.erase(database_path);
      h.erase(backup_path);
      if (c.database) h.put_file(database_path, *c.database);
      if (c.backup) h.put_file(backup_path, *c.backup);
      if (c.swap) h.put_file(swap_path, *c.swap);
    };
    FakeHost clean;
    lay_out_case(clean);
    ASSERT_EQ(run(clean, c.arguments), 0) << clean.err();
    for (long n = 1; n <= clean.calls(); ++n) {
      const std::string where = std::string(c.what) + ", a stop signal before call " + std::to_string(n) +
                                ": " + clean.log()[static_cast<std::size_t>(n - 1)];
      FakeHost host;
      lay_out_case(host);
      host.interrupt_at_call(n);
      EXPECT_EQ(run(host, c.arguments), -1) << where;
      const bool moved = host.file(database_path) == c.database_moved;
      EXPECT_TRUE(moved || (host.file(database_path) == c.database && host.file(swap_path) == c.swap))
          << where;
      if (moved) {
        EXPECT_TRUE(same_bytes(host.file(backup_path), c.backup_moved)) << where;
        EXPECT_FALSE(host.exists(swap_path)) << where;
        // The signal waited for the run to say what it did.
        EXPECT_EQ(host.out().rfind(banner + c.said, 0), 0u) << where << host.out();
      }
    }
  }
}

// Each step that fails, and each step back that fails after it.
TEST(Undo, EachFailedStepIsPutBackAndTold) {
  struct Case {
    Way way;
    std::vector<std::string> failing;
    std::string err;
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
      {Way::renames, {to_swap}, cause(texts::cant_rename_database_to_swap) + texts::swap_put_back},
      {Way::renames, {backup_to_database},
       cause(texts::cant_rename_backup_to_database) + texts::swap_put_back},
      {Way::renames, {backup_to_database, swap_back},
       cause(texts::cant_rename_backup_to_database) + cause(texts::cant_rename_swap_back) +
           texts::database_left_as_swap + finishes},
      {Way::renames, {swap_to_backup}, cause(texts::cant_rename_swap_to_backup) + texts::swap_put_back},
      {Way::renames, {swap_to_backup, database_back},
       cause(texts::cant_rename_swap_to_backup) + cause(texts::cant_rename_database_back) +
           texts::both_databases_moved + finishes},
      {Way::renames, {swap_to_backup, swap_back},
       cause(texts::cant_rename_swap_to_backup) + cause(texts::cant_rename_swap_back) +
           texts::database_left_as_swap + finishes},
      {Way::link, {backup_over_database},
       cause(texts::cant_rename_backup_to_database) + texts::swap_put_back},
      {Way::link, {backup_over_database, unlink_swap},
       cause(texts::cant_rename_backup_to_database) + cause(texts::cant_remove_swap) +
           texts::swap_linked + finishes},
      {Way::link, {swap_to_backup},
       cause(texts::cant_rename_swap_to_backup) + texts::both_databases_moved + finishes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(way_name(c.way) + ": " + c.failing.back());
    FakeHost host;
    lay_out_undo(host, c.way);
    for (const std::string& call : c.failing) host.fail_calls_starting(call, EACCES);
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
  }
}

TEST(Undo, AFailedExchangeMovesNothing) {
  FakeHost host;
  lay_out_undo(host, Way::exchange);
  host.fail_calls_starting("exchange", EIO);
  const Snapshot before = host.snapshot();
  EXPECT_EQ(run(host, undo), 1);
  EXPECT_EQ(host.err(), with_cause(texts::cant_swap, EIO) + texts::swap_put_back);
  EXPECT_TRUE(same_files(host.snapshot(), before));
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
void expect_next_runs_end_whole(const FakeHost& stopped, const std::string& where) {
  for (const NextRun& next : next_runs) {
    FakeHost host;
    host.copy_files_from(stopped);
    host.set_environment("ORVESSA", "/db");
    if (next.list) host.put_file(list_path, expected().list.bytes);
    const std::string what = where + ", then " + next.name;
    ASSERT_EQ(run(host, next.arguments), 0) << what << ": " << host.err();
    EXPECT_FALSE(host.exists(swap_path)) << what;
    const std::optional<std::string> database = host.file(database_path);
    const std::optional<std::string> backup = host.file(backup_path);
    if (next.updates) {
      ASSERT_TRUE(one_of_the_two(backup)) << what;
      EXPECT_EQ(database, model::updated(*backup, expected().list.names).database) << what;
    } else {
      EXPECT_TRUE(one_of_the_two(database) && one_of_the_two(backup) && database != backup)
          << what;
    }
  }
}

// Where the two databases are: under a name each, and where the message,
// if any, says they are.
void expect_both_databases(const FakeHost& host, int status, const std::string& where) {
  const std::optional<std::string> database = host.file(database_path);
  const std::optional<std::string> backup = host.file(backup_path);
  const std::optional<std::string> swap = host.file(swap_path);
  if (status == 0) {
    EXPECT_TRUE(database == earlier_db() && backup == updated_db() && !swap) << where;
    return;
  }
  const std::string& err = host.err();
  const bool unmoved = database == updated_db() && backup == earlier_db();
  if (status == -1) {
    std::vector<std::optional<std::string>> files = {database, backup, swap};
    EXPECT_EQ(std::count(files.begin(), files.end(), earlier_db()), 1) << where;
    EXPECT_GE(std::count(files.begin(), files.end(), updated_db()), 1) << where;
  } else if (ends_with(err, std::string(texts::database_left_as_swap) + texts::next_run_finishes)) {
    EXPECT_TRUE(!database && swap == updated_db() && backup == earlier_db()) << where;
  } else if (ends_with(err, std::string(texts::both_databases_moved) + texts::next_run_finishes)) {
    EXPECT_TRUE(!backup && database == earlier_db() && swap == updated_db()) << where;
  } else if (ends_with(err, std::string(texts::swap_linked) + texts::next_run_finishes)) {
    EXPECT_TRUE(unmoved && swap == updated_db()) << where;
  } else {
    EXPECT_TRUE(unmoved && !swap) << where << ": " << err;
    EXPECT_FALSE(err.empty()) << where;
  }
}

// A swap that fails while a stop signal waits says so before the signal
// ends the run.
TEST(UndoFaultInjection, AFailedSwapIsWrittenBeforeAWaitingSignalEndsTheRun) {
  FakeHost clean;
  lay_out_undo(clean, Way::renames);
  ASSERT_EQ(run(clean, undo), 0) << clean.err();
  const std::vector<std::string>& log = clean.log();
  const auto hold = std::find(log.begin(), log.end(), "hold_interrupts");
  ASSERT_NE(hold, log.end());
  FakeHost host;
  lay_out_undo(host, Way::renames);
  host.interrupt_at_call(hold - log.begin() + 2);
  host.fail_calls_starting("rename " + backup_path, EIO);
  EXPECT_EQ(run(host, undo), -1);
  EXPECT_TRUE(same_bytes(host.file(database_path), updated_db()));
  EXPECT_TRUE(same_bytes(host.file(backup_path), earlier_db()));
  EXPECT_EQ(host.err(), with_cause(texts::cant_rename_backup_to_database, EIO) +
                            texts::swap_put_back);
}

// A call that changes the names in the database's directory.
bool changes_a_name(const std::string& call) {
  for (const char* verb : {"rename ", "replace ", "link ", "remove ", "exchange "})
    if (call.rfind(verb, 0) == 0) return true;
  return false;
}

// An undo stopped dead at any of its calls, then run again: exactly one
// swap has taken effect since before the first, until the first had made
// its last change; once it had, it was complete, and the second swaps back.
TEST(UndoFaultInjection, AStoppedUndoRunAgainSwapsOnce) {
  for (const Way way : ways) {
    FakeHost clean;
    lay_out_undo(clean, way);
    ASSERT_EQ(run(clean, undo), 0) << clean.err();
    const std::vector<std::string>& log = clean.log();
    const auto last_change = std::find_if(log.rbegin(), log.rend(), changes_a_name);
    ASSERT_NE(last_change, log.rend());
    const std::size_t last = static_cast<std::size_t>(log.rend() - last_change) - 1;
    for (std::size_t i = 0; i < log.size(); ++i) {
      const std::string where = way_name(way) + ", stopped at call " + std::to_string(i + 1) + ": " + log[i];
      FakeHost first;
      lay_out_undo(first, way);
      first.kill_at_call(static_cast<long>(i) + 1);
      ASSERT_EQ(run(first, undo), -1) << where;
      FakeHost again;
      again.copy_files_from(first);
      lay_out_undo(again, way);
      again.copy_files_from(first);
      EXPECT_EQ(run(again, undo), 0) << where << ": " << again.err();
      const bool swapped_once = i <= last;
      EXPECT_TRUE(same_bytes(again.file(database_path), (swapped_once ? earlier_db() : updated_db()))) << where;
      EXPECT_TRUE(same_bytes(again.file(backup_path), (swapped_once ? updated_db() : earlier_db()))) << where;
      EXPECT_FALSE(again.exists(swap_path)) << where;
    }
  }
}

// Fail call N, fail every call from N on, stop the run dead at call N, or
// send an interrupt before call N: that one never stops the swap halfway.
// After each, every kind of run is started once on what was left.
TEST(UndoFaultInjection, BothDatabasesAlwaysStayWhole) {
  for (const Way way : ways) {
    FakeHost clean;
    lay_out_undo(clean, way);
    ASSERT_EQ(run(clean, undo), 0) << clean.err();
    const std::vector<std::string>& log = clean.log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      const long n = static_cast<long>(i) + 1;
      for (int plan = 0; plan < 4; ++plan) {
        // Plans 0 and 1 fail calls; a call that cannot fail is no point of theirs.
        if (plan < 2 && !FakeHost::may_fail(log[i])) continue;
        const std::string where = way_name(way) + ", plan " + std::to_string(plan) + ", call " +
                                  std::to_string(n) + ": " + log[i];
        FakeHost host;
        lay_out_undo(host, way);
        if (plan == 0) host.fail_call(n, EIO);
        if (plan == 1) host.fail_from_call(n, EACCES);
        if (plan == 2) host.kill_at_call(n);
        if (plan == 3) host.interrupt_at_call(n);
        const int status = run(host, undo);
        EXPECT_TRUE(host.fault_fired()) << where;
        expect_both_databases(host, status, where);
        if (plan == 3) {
          EXPECT_FALSE(host.exists(swap_path)) << where;
        }
        expect_next_runs_end_whole(host, where);
      }
    }
    std::cout << "[ points   ] undo by " << way_name(way) << ": " << log.size()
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
      FakeHost each;
      each.copy_files_from(host);
      each.set_environment("ORVESSA", "/db");
      if (next.list) each.put_file(list_path, expected().list.bytes);
      const std::string where = std::string(s.what) + ", then " + next.name;
      const bool undo = std::string(next.name) == "undo";
      // Only a swap taken back is swapped by the undo, and only where there
      // is a backup to swap with.
      const bool swaps = undo && s.said == texts::took_back_swap;
      EXPECT_EQ(run(each, next.arguments), 0) << where << ": " << each.err();
      EXPECT_EQ(each.out().rfind(banner + s.said, 0), 0u) << where << each.out();
      EXPECT_EQ(each.out().find(texts::swapped) != std::string::npos, swaps) << where;
      EXPECT_FALSE(each.exists(swap_path)) << where;
      if (next.updates) {
        EXPECT_TRUE(same_bytes(each.file(backup_path), s.database_after)) << where;
        continue;
      }
      EXPECT_TRUE(same_bytes(each.file(database_path), swaps ? s.backup_after : s.database_after)) << where;
      EXPECT_TRUE(same_bytes(each.file(backup_path), swaps ? s.database_after : s.backup_after)) << where;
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
