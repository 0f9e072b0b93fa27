// A real ovrank stopped in the middle of an update, on the real file system.
// Its standard error is a pipe whose buffer the test filled: the program
// reads the list, renames OV.ORB to OVORB.BAK, creates OVORB.TMP and reads
// the backup, and then waits in the write of its first long-line warning,
// at the moment when the old database is only the backup. There it is
// killed, or sent a signal that asks it to stop.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fault/reference_model.h"
#include "fault/scenario.h"
#include "support/process_runner.h"

namespace ovrank::fault {
namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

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
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (err_pipe_ >= 0) ::close(err_pipe_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Starts ovrank in the directory, without ORVESSA, its standard output
  // into a file and its standard error into err (a file when err < 0).
  void start(int err = -1) {
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::unsetenv("ORVESSA");
      const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0) err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execl(OVRANK_PROGRAM, OVRANK_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // Starts ovrank on the long list with a full pipe as its standard error,
  // and waits until it stands in the write of the warning.
  void start_and_wait_in_the_warning() {
    write_file(path("OV.ORB"), expected().old_db);
    write_file(path("SATNAMES.LST"), long_list_.bytes);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    filler_ = fill(fds[1]);
    start(fds[1]);
    ::close(fds[1]);
    err_pipe_ = fds[0];
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!exists(path("OVORB.TMP")) && Clock::now() < deadline && running())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(exists(path("OVORB.TMP")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(running());
    ASSERT_FALSE(exists(path("OV.ORB")));
  }

  // Fills the pipe until a write would wait; returns how many bytes it took.
  static std::size_t fill(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string chunk(4096, 'x');
    std::size_t total = 0;
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
      ssize_t n;
      while ((n = ::write(fd, chunk.data(), size)) > 0) total += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_SETFL, 0);
    return total;
  }

  // Everything the program wrote to its standard error, after the filler.
  std::string drain_err() {
    std::string all;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(err_pipe_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all.substr(std::min(filler_, all.size()));
  }

  // The exit status of the child, waited for at most ten seconds.
  int wait_for_exit() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "ovrank did not end";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child_ = 0;
    return status;
  }

  bool running() {
    int status;
    return ::waitpid(child_, &status, WNOHANG) == 0;
  }

  // A finished run of ovrank: its status, standard error.
  std::pair<int, std::string> run_to_end() {
    start();
    const int status = wait_for_exit();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(path("stderr.txt"))};
  }

  const LongList long_list_;
  std::string dir_;
  pid_t child_ = 0;
  int err_pipe_ = -1;
  std::size_t filler_ = 0;
};

TEST_F(KilledProcess, KilledWhileTheNewDatabaseIsWrittenLeavesTheBackupForTheNextRun) {
  const Expected& e = expected();
  ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning());
  ASSERT_EQ(::kill(child_, SIGKILL), 0);
  const int status = wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_FALSE(exists(path("OV.ORB")));
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_LE(read_file(path("OVORB.TMP")).size(), e.update.database.size());

  // The next run finds no OV.ORB and stops before it touches anything.
  const auto [next_status, next_err] = run_to_end();
  EXPECT_EQ(next_status, 1);
  EXPECT_EQ(next_err, texts::database_not_found);
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_EQ(read_file(path("SATNAMES.LST")), long_list_.bytes);

  // Once the backup is renamed back, the update runs through over the
  // leftover OVORB.TMP.
  ASSERT_EQ(::rename(path("OVORB.BAK").c_str(), path("OV.ORB").c_str()), 0);
  const auto [last_status, last_err] = run_to_end();
  EXPECT_EQ(last_status, 0) << last_err;
  EXPECT_EQ(read_file(path("OV.ORB")), long_list_.update.database);
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_FALSE(exists(path("OVORB.TMP")));
  EXPECT_FALSE(exists(path("SATNAMES.LST")));
}

// A signal that asks the program to stop waits for the end of the update,
// and then stops it as it would have at once.
TEST_F(KilledProcess, AStopSignalWhileTheNewDatabaseIsWrittenWaitsForTheEndOfTheUpdate) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    ASSERT_NO_FATAL_FAILURE(start_and_wait_in_the_warning());
    ASSERT_EQ(::kill(child_, signal), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(running());
    const std::string err = drain_err();
    const int status = wait_for_exit();
    ::close(err_pipe_);
    err_pipe_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(err, "Warning: long line in SATNAMES.LST.  Truncated to:\nBRAVOSAT-WITH-A-LON\n");
    EXPECT_EQ(read_file(path("OV.ORB")), long_list_.update.database);
    EXPECT_EQ(read_file(path("OVORB.BAK")), expected().old_db);
    EXPECT_FALSE(exists(path("OVORB.TMP")));
    EXPECT_FALSE(exists(path("SATNAMES.LST")));
    // What the program had written reached the console before it stopped.
    EXPECT_TRUE(ends_with(read_file(path("stdout.txt")), long_list_.update.report + testing::list_deleted));
    ASSERT_EQ(::unlink(path("OVORB.BAK").c_str()), 0);
  }
}

}  // namespace
}  // namespace ovrank::fault
