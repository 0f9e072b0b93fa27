// A real ovrank stopped in the middle of an update, on the real file system.
// Its standard error is a pipe that is full from the start: the program
// reads the list, renames OV.ORB to OVORB.BAK, creates OVORB.TMP and reads
// the backup, and then waits in the write of its first long-line warning,
// at the moment when the old database is only the backup. There it is
// killed, or sent a signal that asks it to stop.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "fault/scenario.h"
#include "support/process_runner.h"
#include "support/reference_model.h"

namespace ovrank::fault {
namespace {

using Clock = std::chrono::steady_clock;

// The edited list with a long line in front, so that a warning is written
// after the rename.
struct LongList {
  std::string bytes = "BRAVOSAT-WITH-A-LONG-NAME\r\n" + expected().list.bytes;
  std::vector<std::string> names = with_long_name();
  model::Update update = model::updated(expected().old_db, names);

  static std::vector<std::string> with_long_name() {
    std::vector<std::string> names = {"BRAVOSAT-WITH-A-LON"};
    names.insert(names.end(), expected().list.names.begin(), expected().list.names.end());
    return names;
  }
};

class KilledProcess : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::make_scratch_directory("ovrank-killed"); }
  void TearDown() override {
    child_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string read_file(const std::string& name) const {
    return testing::read_file_bytes(path(name)).value_or("");
  }
  bool exists(const std::string& name) const { return testing::path_exists(path(name)); }

  // ovrank in the directory, without ORVESSA.
  testing::ProcessOptions options() const {
    testing::ProcessOptions in_the_directory;
    in_the_directory.working_directory = dir_;
    return in_the_directory;
  }

  // Starts ovrank on the long list with a full pipe as its standard error,
  // and waits until it stands in the write of the warning.
  void start_and_wait_in_the_warning() {
    testing::write_file_bytes(path("OV.ORB"), expected().old_db);
    testing::write_file_bytes(path("SATNAMES.LST"), long_list_.bytes);
    testing::ProcessOptions blocked = options();
    blocked.error_pipe_full = true;
    child_ = std::make_unique<testing::RunningProcess>(OVRANK_PROGRAM, blocked);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!exists("OVORB.TMP") && Clock::now() < deadline && child_->still_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(exists("OVORB.TMP"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(child_->still_running());
    ASSERT_FALSE(exists("OV.ORB"));
  }

  testing::ProcessResult run_to_end() const { return testing::run_process(OVRANK_PROGRAM, options()); }

  const LongList long_list_;
  std::string dir_;
  std::unique_ptr<testing::RunningProcess> child_;
};

TEST_F(KilledProcess, KilledWhileTheNewDatabaseIsWrittenLeavesTheBackupForTheNextRun) {
  const Expected& e = expected();
  ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning());
  child_->send(SIGKILL);
  const testing::ProcessResult killed = child_->finish();
  ASSERT_TRUE(!killed.exited && killed.status == SIGKILL);

  EXPECT_FALSE(exists("OV.ORB"));
  EXPECT_EQ(read_file("OVORB.BAK"), e.old_db);
  EXPECT_LE(read_file("OVORB.TMP").size(), e.update.database.size());

  // The next run finds no OV.ORB and stops before it touches anything.
  const testing::ProcessResult next = run_to_end();
  EXPECT_EQ(next.status, 1);
  EXPECT_EQ(next.err, texts::database_not_found);
  EXPECT_EQ(read_file("OVORB.BAK"), e.old_db);
  EXPECT_EQ(read_file("SATNAMES.LST"), long_list_.bytes);

  // Once the backup is renamed back, the update runs through over the
  // leftover OVORB.TMP.
  ASSERT_EQ(::rename(path("OVORB.BAK").c_str(), path("OV.ORB").c_str()), 0);
  const testing::ProcessResult last = run_to_end();
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(read_file("OV.ORB"), long_list_.update.database);
  EXPECT_EQ(read_file("OVORB.BAK"), e.old_db);
  EXPECT_FALSE(exists("OVORB.TMP"));
  EXPECT_FALSE(exists("SATNAMES.LST"));
}

// A signal that asks the program to stop waits for the end of the update,
// and then stops it as it would have at once.
TEST_F(KilledProcess, AStopSignalWhileTheNewDatabaseIsWrittenWaitsForTheEndOfTheUpdate) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning());
    child_->send(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(child_->still_running());
    const testing::ProcessResult stopped = child_->finish();
    EXPECT_TRUE(!stopped.exited && stopped.status == signal) << stopped.status;
    EXPECT_EQ(stopped.err, "Warning: long line in SATNAMES.LST.  Truncated to:\nBRAVOSAT-WITH-A-LON\n");
    EXPECT_EQ(read_file("OV.ORB"), long_list_.update.database);
    EXPECT_EQ(read_file("OVORB.BAK"), expected().old_db);
    EXPECT_FALSE(exists("OVORB.TMP"));
    EXPECT_FALSE(exists("SATNAMES.LST"));
    // What the program had written reached the console before it stopped.
    EXPECT_TRUE(ends_with(stopped.out, long_list_.update.report + testing::list_deleted));
    ASSERT_EQ(::unlink(path("OVORB.BAK").c_str()), 0);
  }
}

}  // namespace
}  // namespace ovrank::fault
