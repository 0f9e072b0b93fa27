// Every host call of an export and of an update, made to fail in turn, and
// every host call made the point where the run is stopped dead or where a
// stop signal comes. After each one the user's data must be whole: the
// database untouched or the update complete, never a partial list that the
// next run would take for an edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "fault/fault_loop.h"

namespace ovrank::fault {
namespace {

const std::vector<ErrorCode> causes = {ENOSPC, EIO, EACCES};

// What the run had written to standard output before the failing call.
std::string said_before(const std::vector<std::string>& log, std::size_t index) {
  std::string out = banner;
  if (done_before(log, index, "open create_new " + new_list_path)) out += testing::scanning;
  if (done_before(log, index, "rename " + database_path + " -> " + backup_path)) out += updating;
  return out;
}

// The files a layout starts from.
Snapshot laid_out(RunKind kind) {
  FakeHost host;
  lay_out(host, kind);
  return host.snapshot();
}

// The update is complete: the new database in place, the old one as the
// backup, the list gone unless its removal failed, and said so.
void expect_update_complete(const FakeHost& host, const std::string& err, const std::string& where) {
  const Expected& e = expected();
  Snapshot after = laid_out(RunKind::update);
  after[database_path] = e.update.database;
  after[backup_path] = e.old_db;
  const bool list_kept = !err.empty();
  if (!list_kept) after.erase(list_path);
  EXPECT_TRUE(same_files(host.snapshot(), after)) << where;
  EXPECT_EQ(host.out(), banner + updating + e.update.report + (list_kept ? "" : list_deleted)) << where;
  EXPECT_EQ(host.err(), err) << where;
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
// after another: the run says exactly what failed, and a failed run puts
// everything back, the old database under its own name and the list ready
// for another try.
TEST_P(FaultInjection, EveryFailedCallIsReportedAndKeepsTheData) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const FaultLoop loop(tried(kind));
  const std::vector<std::string>& log = loop.log();
  ASSERT_GE(log.size(), 9u);  // an export reads the database and writes the list once each
  const long points = loop.each(Fault::failure, [&](const FaultedRun& r) {
    const std::optional<Outcome> outcome = outcome_of_failure(log, r.at.index, r.at.cause, false);
    ASSERT_TRUE(outcome) << "no outcome known for " << r.at.where;
    EXPECT_EQ(r.status, outcome->status) << r.at.where;
    if (kind != RunKind::export_run && r.status == 0) return expect_update_complete(r.host, outcome->err, r.at.where);
    EXPECT_EQ(r.host.err(), outcome->err) << r.at.where;
    Snapshot after = laid_out(kind);
    if (r.status == 0) {
      after[list_path] = e.exported;
      EXPECT_EQ(r.host.out(), banner + export_tail) << r.at.where;
    } else {
      EXPECT_EQ(r.host.out(), said_before(log, r.at.index)) << r.at.where;
    }
    // An earlier backup goes once it has been removed to make room.
    if (r.status != 0 && done_before(log, r.at.index, "remove " + backup_path)) after.erase(backup_path);
    EXPECT_TRUE(same_files(r.host.snapshot(), after)) << r.at.where;
  }, causes);
  report_points("failure", points);
}

// Every call from N on fails: the clean-up after the first failure fails too.
// The old database then stays whole under one of its two names.
class UpdateFaultInjection : public FaultInjection {};

TEST_P(UpdateFaultInjection, LastingFailuresNeverLoseTheOldDatabase) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const FaultLoop loop(tried(kind));
  long left_as_backup = 0;
  const long points = loop.each(Fault::lasting_failure, [&](const FaultedRun& r) {
    const std::optional<Outcome> first = first_visible_failure(loop.log(), r.at.index, r.at.cause);
    ASSERT_TRUE(first) << r.at.where;
    if (r.status == 0) return expect_update_complete(r.host, first->err, r.at.where);
    EXPECT_EQ(r.status, 1) << r.at.where;
    EXPECT_EQ(r.host.out(), said_before(loop.log(), r.at.index)) << r.at.where;
    EXPECT_TRUE(same_bytes(r.host.file(list_path), e.list.bytes)) << r.at.where;
    if (r.host.exists(database_path)) {
      EXPECT_TRUE(same_bytes(r.host.file(database_path), e.old_db)) << r.at.where;
      EXPECT_EQ(r.host.err(), first->err) << r.at.where;
      return;
    }
    ++left_as_backup;
    EXPECT_TRUE(same_bytes(r.host.file(backup_path), e.old_db)) << r.at.where;
    EXPECT_EQ(r.host.err(), first->err + with_cause(texts::cant_restore_backup, r.at.cause)) << r.at.where;
  }, causes);
  std::cout << "[ points   ] " << run_name(kind) << ": " << points << " lasting failure points tried, "
            << left_as_backup << " left the old database as OVORB.BAK" << std::endl;
}

// A signal that asks the program to stop, arriving before call N. Before the
// first change it stops the update at once; from there on it waits until
// the update is complete, so that OV.ORB is never missing.
TEST_P(UpdateFaultInjection, EveryStopSignalWaitsUntilTheFilesAreWhole) {
  const RunKind kind = GetParam();
  const Snapshot before = laid_out(kind);
  long waited = 0;
  const long points = FaultLoop(tried(kind)).each(Fault::stop_signal, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    EXPECT_EQ(r.host.ended_by_signal(), testing::interrupt_signal) << r.at.where;
    EXPECT_FALSE(r.host.interrupts_held()) << r.at.where;
    if (r.host.disk_changes() == 0) {
      EXPECT_TRUE(same_files(r.host.snapshot(), before)) << r.at.where;
      EXPECT_EQ(r.host.out(), banner) << r.at.where;
      EXPECT_EQ(r.host.err(), "") << r.at.where;
      return;
    }
    ++waited;
    expect_update_complete(r.host, "", r.at.where);
  });
  std::cout << "[ points   ] " << run_name(kind) << ": " << points << " stop-signal points tried, "
            << waited << " waited for the end of the update" << std::endl;
}

// A stop signal at any call while the new database cannot take its name:
// where it waited, the update is undone and its failure written before the
// signal ends the run.
TEST_P(UpdateFaultInjection, AStopSignalWaitsForTheUndoOfAFailedUpdate) {
  const RunKind kind = GetParam();
  const std::string failure = with_cause(texts::error_creating_database, EIO);
  TriedRun failing = tried(kind);
  failing.files = [kind](FakeHost& host) {
    lay_out(host, kind);
    host.fail_calls_starting("rename " + new_database_path, EIO);
  };
  failing.status = 1;
  Snapshot before = laid_out(kind);
  if (kind == RunKind::update_with_backup) before.erase(backup_path);
  long waited = 0;
  FaultLoop(failing).each(Fault::stop_signal, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    const bool changed = r.host.disk_changes() > 0;
    waited += changed ? 1 : 0;
    EXPECT_TRUE(same_files(r.host.snapshot(), changed ? before : laid_out(kind))) << r.at.where;
    EXPECT_EQ(r.host.out(), banner + (changed ? updating : "")) << r.at.where;
    EXPECT_EQ(r.host.err(), changed ? failure : "") << r.at.where;
  });
  EXPECT_GT(waited, 0);
}

// Stop the run dead before call N; then the user runs the program again. A
// list is there only once it is whole, and the old database is under one
// of its names: the next run then applies the list, exports, or stops at
// start-up without OV.ORB and touches nothing.
TEST_P(FaultInjection, EveryInterruptionLeavesTheDataWholeForTheNextRun) {
  const RunKind kind = GetParam();
  const Expected& e = expected();
  const FaultLoop loop(tried(kind));
  long applied_again = 0;
  const long points = loop.each(Fault::kill, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    const std::optional<std::string> database = r.host.file(database_path);
    const std::optional<std::string> backup = r.host.file(backup_path);
    const std::optional<std::string> list = r.host.file(list_path);
    if (kind == RunKind::export_run) {
      EXPECT_TRUE(same_bytes(database, e.old_db)) << r.at.where;
      EXPECT_TRUE(!list || list == e.exported) << r.at.where;
    } else if (database == e.update.database) {
      // Complete, but for the list, which the next run applies again.
      EXPECT_TRUE(same_bytes(backup, e.old_db)) << r.at.where;
      EXPECT_TRUE(!list || list == e.list.bytes) << r.at.where;
      applied_again += list ? 1 : 0;
    } else {
      EXPECT_TRUE(database == e.old_db || (!database && backup == e.old_db)) << r.at.where;
      EXPECT_TRUE(same_bytes(list, e.list.bytes)) << r.at.where;
    }
    expect_next_plain_run(loop, r.host, r.at.where);
  });
  report_points("interruption", points);
  if (kind != RunKind::export_run)
    std::cout << "[ points   ] " << run_name(kind) << ": " << applied_again
              << " interruption points after the new OV.ORB was in place left the list, "
                 "which the next run applied again"
              << std::endl;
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
