// Every host call of an export and of an update, made to fail in turn, and
// every host call made the point where the run is stopped dead. After each
// one the user's data must be whole: the database untouched or the update
// complete, never a partial list that the next run would take for an edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

const int causes[] = {ENOSPC, EIO, EACCES};

// A clean run: its log names every call that a fault can hit.
std::vector<std::string> clean_log(RunKind kind) {
  FakeHost host;
  lay_out(host, kind);
  EXPECT_EQ(run(host), 0) << host.err();
  return host.log();
}

struct Outcome {
  int status;
  std::string err;
};

bool is_last_write(const std::vector<std::string>& log, std::size_t index) {
  if (log[index].rfind("write ", 0) != 0) return false;
  for (std::size_t i = index + 1; i < log.size(); ++i)
    if (log[i] == log[index]) return false;
  return true;
}

// What a failure of call `index` of the clean run must look like, when it
// fails once or when every call from it on fails (`lasting`). The last
// write to a file is made while finishing the file rather than filling it.
// Start-up looks for a database it found nowhere once more, so that it
// finds it after a failure that does not last; the update measures it
// again later.
std::optional<Outcome> outcome_of_failure(const std::vector<std::string>& log, std::size_t index,
                                          int cause, bool lasting) {
  const std::string& call = log[index];
  const bool last_write = is_last_write(log, index);
  auto starts = [&](const char* text) { return call.rfind(text, 0) == 0; };
  auto failure = [&](const char* text) { return Outcome{1, with_cause(text, cause)}; };
  const auto before = log.begin() + static_cast<long>(index);
  const bool updating = std::find(log.begin(), before, "open read SATNAMES.LST") != before;
  if (starts("stat /db/OV.ORB")) {
    // The look for an interrupted undo, and then the search of start-up.
    if (!lasting) return Outcome{0, ""};
    return Outcome{1, texts::database_not_found};
  }
  // Without an answer about an interrupted undo, the run goes on as if
  // there were none.
  if (starts("lstat /db/OVORB.SWP") || starts("lstat OVORB.SWP")) return Outcome{0, ""};
  if (starts("lstat SATNAMES.LST") || starts("open read SATNAMES.LST") ||
      starts("read SATNAMES.LST"))
    return failure(texts::cant_read_list);
  // The export.
  if (starts("open read /db/OV.ORB") || starts("fstat /db/OV.ORB"))
    return failure(texts::cant_open_database);
  if (starts("remove_if_there SATNAMES.TMP") || starts("open create_new SATNAMES.TMP") ||
      starts("rename SATNAMES.TMP -> SATNAMES.LST"))
    return failure(texts::cant_create_list);
  if (starts("read /db/OV.ORB"))
    return updating ? failure(texts::error_reading_database) : Outcome{1, texts::error_reading_database};
  if (starts("write SATNAMES.TMP"))
    return last_write ? failure(texts::error_creating_list) : Outcome{1, texts::error_writing_list};
  if (starts("sync SATNAMES.TMP") || starts("close SATNAMES.TMP"))
    return failure(texts::error_creating_list);
  // The update. Without its lock it runs as it would with it.
  if (starts("lock_directory /db/")) return Outcome{0, ""};
  if (starts("lstat /db/OVORB.BAK") || starts("stat /db/OVORB.BAK") ||
      starts("remove /db/OVORB.BAK"))
    return failure(texts::cant_remove_old_backup);
  if (starts("free_space /db/")) return Outcome{1, texts::bad_drive};
  if (starts("rename /db/OV.ORB -> /db/OVORB.BAK"))
    return failure(texts::cant_rename_to_backup);
  if (starts("remove_if_there /db/OVORB.TMP") || starts("open create_new /db/OVORB.TMP"))
    return failure(texts::cant_make_database);
  if (starts("give_permissions /db/OVORB.TMP")) return failure(texts::error_creating_database);
  // The new database goes out in one write; this host fails it before its
  // first byte, among what full buffers would have passed on.
  if (starts("write /db/OVORB.TMP")) return failure(texts::error_writing_database);
  if (starts("sync /db/OVORB.TMP") || starts("close /db/OVORB.TMP") ||
      starts("rename /db/OVORB.TMP -> /db/OV.ORB"))
    return failure(texts::error_creating_database);
  // The new database is in place: what is left is best effort.
  if (starts("sync_directory") || starts("close SATNAMES.LST")) return Outcome{0, ""};
  if (starts("remove SATNAMES.LST")) return Outcome{0, with_cause(texts::cant_delete_list, cause)};
  return std::nullopt;
}

// When every call from `index` on fails: the first of them whose failure
// shows. A failed lock lets the run go on to the calls after it, and so do
// the calls that cannot fail.
std::optional<Outcome> first_visible_failure(const std::vector<std::string>& log, std::size_t index,
                                             int cause) {
  std::optional<Outcome> outcome;
  for (std::size_t i = index; i < log.size(); ++i) {
    if (!FakeHost::may_fail(log[i])) continue;
    outcome = outcome_of_failure(log, i, cause, true);
    if (!outcome || outcome->status != 0 || !outcome->err.empty()) break;
  }
  return outcome;
}

// The update is complete: the new database in place, the old one as backup.
void expect_update_complete(const FakeHost& host, const std::string& where) {
  const Expected& e = expected();
  EXPECT_TRUE(same_bytes(host.file(database_path), e.update.database)) << where;
  EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db)) << where;
  EXPECT_FALSE(host.exists(new_database_path)) << where;
}

void expect_export_complete(const FakeHost& host, const std::string& where) {
  const Expected& e = expected();
  EXPECT_TRUE(same_bytes(host.file(list_path), e.exported)) << where;
  EXPECT_FALSE(host.exists(new_list_path)) << where;
  EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << where;
  EXPECT_TRUE(host.out().rfind(banner, 0) == 0) << where;
  EXPECT_TRUE(ends_with(host.out(), export_tail)) << where << host.out();
}

// After a status 0 the update is complete; a list that could not be deleted
// is the one thing allowed to stay, with its message.
void expect_update_success(const FakeHost& host, const std::string& where, int cause) {
  const Expected& e = expected();
  expect_update_complete(host, where);
  const std::string report = updating + e.update.report;
  if (host.exists(list_path)) {
    EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes)) << where;
    EXPECT_EQ(host.err(), with_cause(texts::cant_delete_list, cause)) << where;
    EXPECT_TRUE(ends_with(host.out(), report)) << where;
  } else {
    EXPECT_EQ(host.err(), "") << where;
    EXPECT_TRUE(ends_with(host.out(), report + list_deleted)) << where;
  }
}

class FaultInjection : public ::testing::TestWithParam<RunKind> {
 protected:
  void report_points(const char* loop, long points) {
    std::cout << "[ points   ] " << run_name(GetParam()) << ": " << points << " " << loop
              << " points tried" << std::endl;
    RecordProperty(loop, static_cast<int>(points));
  }
};

// Fail call N, for every N of a clean run that can fail, with one cause
// after another.
TEST_P(FaultInjection, EveryFailedCallIsReportedAndKeepsTheData) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const std::vector<std::string> log = clean_log(kind);
  ASSERT_GE(log.size(), 9u);  // an export reads the database and writes the list once each
  long tried = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!FakeHost::may_fail(log[i])) continue;
    ++tried;
    const long n = static_cast<long>(i) + 1;
    const int cause = causes[i % 3];
    const std::string where = "failing call " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out(host, kind);
    host.fail_call(n, cause);
    const int status = run(host);
    ASSERT_TRUE(host.fault_fired()) << where;
    ASSERT_EQ(host.log()[i].rfind(log[i], 0), 0u) << where;
    const std::optional<Outcome> outcome = outcome_of_failure(log, i, cause, false);
    ASSERT_TRUE(outcome) << "no outcome known for " << where;
    EXPECT_EQ(status, outcome->status) << where;
    EXPECT_EQ(host.err(), outcome->err) << where;

    if (kind == RunKind::export_run && status == 0) {
      expect_export_complete(host, where);
    } else if (kind == RunKind::export_run) {
      // A failed export leaves nothing behind; the next run exports again.
      EXPECT_FALSE(host.exists(list_path)) << where;
      EXPECT_FALSE(host.exists(new_list_path)) << where;
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << where;
    } else if (status == 0) {
      expect_update_success(host, where, cause);
    } else {
      // A failed update puts everything back: the old database under its
      // own name and the list ready for another try.
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << where;
      EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes)) << where;
      EXPECT_FALSE(host.exists(new_database_path)) << where;
      const bool earlier_kept =
          kind == RunKind::update_with_backup &&
          std::find(log.begin(), log.begin() + i, "remove " + backup_path) == log.begin() + i;
      if (earlier_kept)
        EXPECT_TRUE(same_bytes(host.file(backup_path), e.earlier_bak)) << where;
      else
        EXPECT_FALSE(host.exists(backup_path)) << where;
    }
  }
  report_points("failure", tried);
}

// Every call from N on fails: the clean-up after the first failure fails too.
// The old database then stays whole under one of its two names.
class UpdateFaultInjection : public FaultInjection {};

TEST_P(UpdateFaultInjection, LastingFailuresNeverLoseTheOldDatabase) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const std::vector<std::string> log = clean_log(kind);
  long left_as_backup = 0;
  long tried = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    // Failing from a call that cannot fail is failing from the next one.
    if (!FakeHost::may_fail(log[i])) continue;
    ++tried;
    const long n = static_cast<long>(i) + 1;
    const int cause = causes[i % 3];
    const std::string where = "failing calls from " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out(host, kind);
    host.fail_from_call(n, cause);
    const int status = run(host);
    const std::optional<Outcome> first = first_visible_failure(log, i, cause);
    ASSERT_TRUE(first) << where;
    if (status == 0) {
      expect_update_success(host, where, cause);
      continue;
    }
    EXPECT_EQ(status, 1) << where;
    EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes)) << where;
    if (host.exists(database_path)) {
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << where;
      EXPECT_EQ(host.err(), first->err) << where;
    } else {
      ++left_as_backup;
      EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db)) << where;
      EXPECT_EQ(host.err(), first->err + with_cause(texts::cant_restore_backup, cause))
          << where;
    }
  }
  std::cout << "[ points   ] " << run_name(kind) << ": " << tried
            << " lasting failure points tried, " << left_as_backup
            << " left the old database as OVORB.BAK" << std::endl;
}

// A signal that asks the program to stop, arriving before call N. Before the
// first change it stops the update at once; from there on it waits until
// the update is complete, so that OV.ORB is never missing.
TEST_P(UpdateFaultInjection, EveryStopSignalWaitsUntilTheFilesAreWhole) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const std::vector<std::string> log = clean_log(kind);
  long waited = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const long n = static_cast<long>(i) + 1;
    const std::string where = "stop signal before call " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out(host, kind);
    const Snapshot before = host.snapshot();
    host.interrupt_at_call(n);
    ASSERT_EQ(run(host), -1) << where;
    EXPECT_FALSE(host.interrupts_held()) << where;
    if (ends_with(host.log()[i], " (interrupted)")) {
      EXPECT_TRUE(same_files(host.snapshot(), before)) << where << ": stopped at once after a change";
      continue;
    }
    ++waited;
    expect_update_complete(host, where);
    EXPECT_FALSE(host.exists(list_path)) << where;
    EXPECT_TRUE(ends_with(host.out(), updating + e.update.report + list_deleted)) << where;
  }
  std::cout << "[ points   ] " << run_name(kind) << ": " << log.size() << " stop-signal points tried, "
            << waited << " waited for the end of the update" << std::endl;
}

// A failure while a stop signal waits: the update is undone first.
TEST_P(UpdateFaultInjection, AStopSignalWaitsForTheUndoOfAFailedUpdate) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const std::vector<std::string> log = clean_log(kind);
  const auto rename = std::find(log.begin(), log.end(), "rename " + database_path + " -> " + backup_path);
  ASSERT_NE(rename, log.end());
  FakeHost host;
  lay_out(host, kind);
  host.interrupt_at_call(rename - log.begin() + 2);
  host.fail_calls_starting("rename " + new_database_path, EIO);
  ASSERT_EQ(run(host), -1);
  EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db));
  EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes));
  EXPECT_FALSE(host.exists(new_database_path));
  // Written before the waiting signal ends the run.
  EXPECT_EQ(host.err(), with_cause(texts::error_creating_database, EIO));
  EXPECT_NE(std::find(host.log().begin(), host.log().end(),
                      "rename " + backup_path + " -> " + database_path),
            host.log().end());
}

// Stop the run dead before call N; then the user runs the program again.
// An update stopped dead, and the run that follows it on the files it left.
struct Interrupted {
  const FakeHost& host;  // the stopped run
  const FakeHost& next;  // the run after it
  int status;            // of the run after it
  Snapshot before;       // the files as the run after it found them
  std::string where;
};

// Stopped before the rename: the next run is the same update.
void expect_update_to_come(const Interrupted& run) {
  const Expected& e = expected();
  EXPECT_TRUE(same_bytes(run.host.file(list_path), e.list.bytes)) << run.where;
  EXPECT_EQ(run.status, 0) << run.where << run.next.err();
  expect_update_success(run.next, run.where + ", next run", 0);
  EXPECT_FALSE(run.next.exists(list_path)) << run.where;
}

// The old database is only the backup: the next run must stop at start-up
// and touch nothing.
void expect_backup_kept_for_the_user(const Interrupted& run) {
  const Expected& e = expected();
  EXPECT_FALSE(run.host.exists(database_path)) << run.where;
  EXPECT_TRUE(same_bytes(run.host.file(backup_path), e.old_db)) << run.where;
  EXPECT_TRUE(same_bytes(run.host.file(list_path), e.list.bytes)) << run.where;
  EXPECT_EQ(run.status, 1) << run.where;
  EXPECT_EQ(run.next.err(), texts::database_not_found) << run.where;
  EXPECT_TRUE(same_files(run.next.snapshot(), run.before)) << run.where;
}

// The update is complete; only the list may still be there. The next run
// then takes it for a new edit and applies it to the new database; the old
// database gives way as backup to the new one, as after any update that
// follows a completed one. Returns whether that happened.
bool expect_update_done(const Interrupted& run) {
  const Expected& e = expected();
  EXPECT_TRUE(same_bytes(run.host.file(backup_path), e.old_db)) << run.where;
  EXPECT_EQ(run.status, 0) << run.where << run.next.err();
  if (!run.host.exists(list_path)) {
    EXPECT_TRUE(same_bytes(run.next.file(list_path), model::exported_list(e.update.database))) << run.where;
    EXPECT_TRUE(same_bytes(run.next.file(database_path), e.update.database)) << run.where;
    return false;
  }
  const model::Update twice = model::updated(e.update.database, e.list.names);
  EXPECT_TRUE(same_bytes(run.next.file(database_path), twice.database)) << run.where;
  EXPECT_TRUE(same_bytes(run.next.file(backup_path), e.update.database)) << run.where;
  EXPECT_FALSE(run.next.exists(list_path)) << run.where;
  EXPECT_FALSE(run.next.exists(new_database_path)) << run.where;
  return true;
}

TEST_P(FaultInjection, EveryInterruptionLeavesTheDataWholeForTheNextRun) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const std::vector<std::string> log = clean_log(kind);
  long applied_again = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const long n = static_cast<long>(i) + 1;
    const std::string where = "killed at call " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out(host, kind);
    host.kill_at_call(n);
    ASSERT_EQ(run(host), -1) << where;
    ASSERT_EQ(host.calls(), n) << where;

    FakeHost next;
    next.copy_files_from(host);
    next.set_environment("ORVESSA", "/db");
    const Snapshot before = next.snapshot();
    const Interrupted interrupted{host, next, run(next), before, where};

    if (kind == RunKind::export_run) {
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db)) << where;
      EXPECT_EQ(interrupted.status, 0) << where << next.err();
      // A list is there only once it is whole: the next run then applies
      // the list as exported, which keeps every satellite.
      if (host.exists(list_path)) {
        EXPECT_TRUE(same_bytes(host.file(list_path), e.exported)) << where;
        EXPECT_TRUE(same_bytes(next.file(database_path), model::updated(e.old_db, model::read_list(e.exported).names).database))
            << where;
        EXPECT_TRUE(same_bytes(next.file(backup_path), e.old_db)) << where;
        continue;
      }
      expect_export_complete(next, where + ", next run");
      continue;
    }
    const std::optional<std::string> database = host.file(database_path);
    if (database == e.old_db)
      expect_update_to_come(interrupted);
    else if (!database)
      expect_backup_kept_for_the_user(interrupted);
    else if (database == e.update.database)
      applied_again += expect_update_done(interrupted) ? 1 : 0;
    else
      ADD_FAILURE() << where << ": OV.ORB is neither old nor new";
  }
  report_points("interruption", static_cast<long>(log.size()));
  if (kind != RunKind::export_run)
    std::cout << "[ points   ] " << run_name(kind) << ": " << applied_again
              << " interruption points after the new OV.ORB was in place left the list, "
                 "which the next run applied again"
              << std::endl;
}

// A kill cannot lose what reached the file, but a power cut can lose what
// did not reach the disk: a new file is made durable before it takes its
// name, and that name is made durable before the list goes.
TEST_P(FaultInjection, NewFilesAreDurableBeforeTheyTakeTheirNames) {
  const std::vector<std::string> log = clean_log(GetParam());
  auto at = [&](const std::string& call) {
    const auto it = std::find(log.begin(), log.end(), call);
    EXPECT_NE(it, log.end()) << call;
    return it - log.begin();
  };
  const auto last_write = [&](const std::string& call) {
    return log.rend() - std::find(log.rbegin(), log.rend(), call) - 1;
  };
  if (GetParam() == RunKind::export_run) {
    EXPECT_LT(last_write("write SATNAMES.TMP"), at("sync SATNAMES.TMP"));
    EXPECT_LT(at("sync SATNAMES.TMP"), at("close SATNAMES.TMP"));
    EXPECT_LT(at("close SATNAMES.TMP"), at("rename SATNAMES.TMP -> SATNAMES.LST"));
    return;
  }
  EXPECT_LT(last_write("write /db/OVORB.TMP"), at("sync /db/OVORB.TMP"));
  EXPECT_LT(at("sync /db/OVORB.TMP"), at("close /db/OVORB.TMP"));
  EXPECT_LT(at("close /db/OVORB.TMP"), at("rename /db/OVORB.TMP -> /db/OV.ORB"));
  EXPECT_LT(at("rename /db/OVORB.TMP -> /db/OV.ORB"), at("sync_directory /db/"));
  EXPECT_LT(at("sync_directory /db/"), at("remove SATNAMES.LST"));
  EXPECT_LT(at("close SATNAMES.LST"), at("remove SATNAMES.LST"));
}

std::string test_name(const ::testing::TestParamInfo<RunKind>& info) {
  switch (info.param) {
    case RunKind::export_run: return "Export";
    case RunKind::update: return "Update";
    case RunKind::update_with_backup: return "UpdateWithBackup";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjection,
                         ::testing::Values(RunKind::export_run, RunKind::update,
                                           RunKind::update_with_backup),
                         test_name);
INSTANTIATE_TEST_SUITE_P(Runs, UpdateFaultInjection,
                         ::testing::Values(RunKind::update, RunKind::update_with_backup), test_name);

}  // namespace
}  // namespace ovrank::fault
