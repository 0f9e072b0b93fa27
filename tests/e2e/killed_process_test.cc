// A real ovrank stopped in the middle of an update, on the real file system.
// Its standard error is a pipe that is full from the start: the program
// reads the list, creates OVORB.TMP, renames OV.ORB to OVORB.BAK and reads
// the backup, and then waits in the write of its first long-line warning,
// at the moment when the old database is only the backup. There it is
// killed, or sent one of the signals that ask a program to stop.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "e2e/e2e_fixture.h"
#include "e2e/update_fixtures.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

using Clock = std::chrono::steady_clock;

class KilledProcess : public E2eTest {
 protected:
  // The small update's list with a long line in front, so that a warning is
  // written after the rename.
  const std::string list = "BRAVOSAT-WITH-A-LONG-NAME\r\n" + small_update().list;
  const std::vector<std::string> names = [] {
    std::vector<std::string> all = {"BRAVOSAT-WITH-A-LON"};
    all.insert(all.end(), small_update().names.begin(), small_update().names.end());
    return all;
  }();
  const std::string old_database = small_update().old_database;
  const model::Update update = model::updated(old_database, names);
  const std::string warning = long_line_warning("BRAVOSAT-WITH-A-LON");
  const std::string update_out = banner + updating + update.report + list_deleted;

  // Starts ovrank on the long list with a full pipe as its standard error,
  // and waits until it stands in the write of the warning.
  void start_and_wait_in_the_warning(bool as_job = false) {
    write("OV.ORB", old_database);
    write("SATNAMES.LST", list);
    ProcessOptions blocked = options_for({});
    blocked.error_pipe_full = true;
    blocked.job_in_this_session = as_job;
    child_ = std::make_unique<RunningProcess>(OVRANK_PROGRAM, blocked);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (path_exists(path("OV.ORB")) && Clock::now() < deadline && child_->still_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(path_exists(path("OV.ORB")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(child_->still_running());
    ASSERT_FALSE(child_->stopped_now());
    expect_tree(tree(), {{"OVORB.BAK", old_database}, {"OVORB.TMP", ""}, {"SATNAMES.LST", list}});
  }

  // The update done: what a run stopped after it must leave.
  void expect_updated() {
    expect_tree(tree(), {{"OV.ORB", update.database}, {"OVORB.BAK", old_database}});
  }

  std::unique_ptr<RunningProcess> child_;
};

TEST_F(KilledProcess, KilledWhileTheNewDatabaseIsWrittenLeavesTheBackupForTheNextRun) {
  ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning());
  child_->send(SIGKILL);
  const ProcessResult killed = child_->finish();
  ASSERT_TRUE(!killed.exited && killed.status == SIGKILL);
  const Tree left = {{"OVORB.BAK", old_database}, {"OVORB.TMP", ""}, {"SATNAMES.LST", list}};
  expect_tree(tree(), left);

  // The next run finds no OV.ORB and stops before it touches anything.
  expect_run(run(), 1, banner, texts::database_not_found);
  expect_tree(tree(), left);

  // Once the backup is renamed back, the update runs through over the
  // leftover OVORB.TMP.
  ASSERT_EQ(::rename(path("OVORB.BAK").c_str(), path("OV.ORB").c_str()), 0);
  expect_run(run(), 0, update_out, warning);
  expect_updated();
}

// A signal that asks the program to stop waits for the end of the update,
// and then stops it as it would have at once: the four that end a program
// end it, with all it had written out; the job's stop stops it, and once
// continued it ends as an update does.
TEST_F(KilledProcess, AStopSignalWhileTheNewDatabaseIsWrittenWaitsForTheEndOfTheUpdate) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    SCOPED_TRACE(::strsignal(signal));
    clear();
    const bool job_stop = signal == SIGTSTP;
    ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning(job_stop));
    child_->send(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(child_->still_running());
    ASSERT_FALSE(child_->stopped_now());
    if (job_stop) {
      ASSERT_TRUE(child_->wait_until_stopped(std::chrono::seconds(10)));
      expect_updated();
      child_->send(SIGCONT);
    }
    const ProcessResult stopped = child_->finish();
    if (job_stop) {
      expect_run(stopped, 0, update_out, warning);
    } else {
      EXPECT_FALSE(stopped.exited);
      EXPECT_EQ(stopped.status, signal);
      EXPECT_EQ(stopped.out, update_out);
      EXPECT_EQ(stopped.err, warning);
    }
    expect_updated();
  }
}

}  // namespace
}  // namespace ovrank::testing
