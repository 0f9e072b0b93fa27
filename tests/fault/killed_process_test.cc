// A real ovrank killed in the middle of an update, on the real file system.
// SATNAMES.LST is a named pipe that the test feeds: the program passes the
// existence test, opens it and then waits for the names, after it renamed
// OV.ORB to OVORB.BAK and created OVORB.TMP. It is killed there.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "fault/reference_model.h"
#include "fault/scenario.h"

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

class KilledProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovrank-killed-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Starts ovrank in the directory, without ORVESSA, its output into files.
  void start() {
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::unsetenv("ORVESSA");
      const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execl(OVRANK_PROGRAM, OVRANK_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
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

  std::string dir_;
  pid_t child_ = 0;
};

TEST_F(KilledProcess, KilledWhileTheNewDatabaseIsWrittenLeavesTheBackupForTheNextRun) {
  const Expected& e = expected();
  write_file(path("OV.ORB"), e.old_db);
  ASSERT_EQ(::mkfifo(path("SATNAMES.LST").c_str(), 0644), 0);
  start();

  // The program opens the list for reading; then the test holds the writing
  // end, sends the first lines and nothing more.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int fifo = -1;
  while (fifo < 0 && Clock::now() < deadline && running()) {
    fifo = ::open(path("SATNAMES.LST").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(fifo, 0) << "ovrank never opened the list: " << read_file(path("stderr.txt"));
  const std::string first_lines = e.list.bytes.substr(0, e.list.bytes.find('\n', 40) + 1);
  ASSERT_EQ(::write(fifo, first_lines.data(), first_lines.size()),
            static_cast<ssize_t>(first_lines.size()));

  // Past the rename: the backup and the new file exist, and the program
  // waits for the rest of the names.
  while (!(exists(path("OVORB.BAK")) && exists(path("OVORB.TMP"))) && Clock::now() < deadline &&
         running())
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(exists(path("OVORB.TMP"))) << read_file(path("stderr.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(running()) << read_file(path("stderr.txt"));
  ASSERT_EQ(::kill(child_, SIGKILL), 0);
  const int status = wait_for_exit();
  ::close(fifo);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_FALSE(exists(path("OV.ORB")));
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_LE(read_file(path("OVORB.TMP")).size(), e.update.database.size());

  // The user saved the list as a plain file meanwhile. The next run finds no
  // OV.ORB and stops before it touches anything.
  ASSERT_EQ(::unlink(path("SATNAMES.LST").c_str()), 0);
  write_file(path("SATNAMES.LST"), e.list.bytes);
  const auto [next_status, next_err] = run_to_end();
  EXPECT_EQ(next_status, 1);
  EXPECT_EQ(next_err, texts::database_not_found);
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_EQ(read_file(path("SATNAMES.LST")), e.list.bytes);

  // Once the backup is renamed back, the update runs through over the
  // leftover OVORB.TMP.
  ASSERT_EQ(::rename(path("OVORB.BAK").c_str(), path("OV.ORB").c_str()), 0);
  const auto [last_status, last_err] = run_to_end();
  EXPECT_EQ(last_status, 0) << last_err;
  EXPECT_EQ(read_file(path("OV.ORB")), e.update.database);
  EXPECT_EQ(read_file(path("OVORB.BAK")), e.old_db);
  EXPECT_FALSE(exists(path("OVORB.TMP")));
  EXPECT_FALSE(exists(path("SATNAMES.LST")));
}

}  // namespace
}  // namespace ovrank::fault
