#include "host/posix_files.h"
#include "host/posix_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include "support/process_runner.h"

namespace ovrank {
namespace {

using testing::make_scratch_directory;
using testing::path_exists;
using testing::read_file_bytes;
using testing::write_file_bytes;

class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_scratch_directory("ovrank-posix"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// A close releases the descriptor once: the destructor after it must not
// close whatever file has been given that number since, standard input
// least of all.
TEST_F(PosixHostTest, AClosedFileLeavesEveryDescriptorAlone) {
  write_file_bytes(path("marker"), "");
  write_file_bytes(path("data"), "x");
  const int saved_input = ::dup(0);
  const int marker = ::open(path("marker").c_str(), O_RDONLY);
  ASSERT_GE(marker, 0);
  ASSERT_EQ(::dup2(marker, 0), 0);
  ::close(marker);
  PosixFileSystem host;
  for (const OpenMode mode : {OpenMode::read, OpenMode::write}) {
    OpenResult opened = host.open(path("data"), mode);
    ASSERT_TRUE(opened.file);
    EXPECT_TRUE(opened.file->close().ok());
    opened.file.reset();
    struct stat input;
    EXPECT_EQ(::fstat(0, &input), 0) << "standard input was closed";
  }
  if (saved_input >= 0) {
    ::dup2(saved_input, 0);
    ::close(saved_input);
  } else {
    ::close(0);
  }
}

// A write(2) that moves nothing is refused with a cause, never tried again
// and again; one that moves a part goes on with the rest.
ssize_t moves_nothing(int, const void*, std::size_t) {
  static int calls = 0;
  // A loop that never gives up ends here, with another cause.
  if (++calls > 1000) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

ssize_t moves_one_byte(int fd, const void* data, std::size_t) { return ::write(fd, data, 1); }

TEST_F(PosixHostTest, AWriteThatMovesNothingIsAnInputOutputError) {
  PosixCalls calls = PosixCalls::of_the_system();
  calls.write = moves_nothing;
  PosixFileSystem host(calls);
  OpenResult opened = host.open(path("data"), OpenMode::write);
  ASSERT_TRUE(opened.file);
  const std::uint8_t bytes[] = {'A', 'B', 'C'};
  EXPECT_EQ(opened.file->write(bytes, sizeof bytes).error, EIO);
}

TEST_F(PosixHostTest, AWriteThatMovesAPartGoesOnWithTheRest) {
  PosixCalls calls = PosixCalls::of_the_system();
  calls.write = moves_one_byte;
  PosixFileSystem host(calls);
  OpenResult opened = host.open(path("data"), OpenMode::write);
  ASSERT_TRUE(opened.file);
  const std::uint8_t bytes[] = {'A', 'B', 'C'};
  EXPECT_TRUE(opened.file->write(bytes, sizeof bytes).ok());
  EXPECT_TRUE(opened.file->close().ok());
  EXPECT_EQ(read_file_bytes(path("data")), "ABC");
}

int no_such_rename(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
int no_such_call(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
int refused_rename(const char*, const char*) {
  errno = EACCES;
  return -1;
}

// Where the file system has no rename that never replaces, the host looks
// first and renames only when nothing stands under the new name, a link
// that leads nowhere included. Another failure of that rename is the
// answer.
TEST_F(PosixHostTest, RenameWithoutTheNoReplaceFormNeverReplaces) {
  struct Case {
    const char* what;
    int (*rename_no_replace)(const char*, const char*);
    std::string standing;  // what stands under the new name: "file", "link" or ""
    ErrorCode error;
  };
  const Case cases[] = {
      {"no such rename on this file system", no_such_rename, "", 0},
      {"no such call on this system", no_such_call, "", 0},
      {"a file under the new name", no_such_rename, "file", EEXIST},
      {"a link that leads nowhere", no_such_call, "link", EEXIST},
      {"another failure", refused_rename, "", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_file_bytes(path("from"), "old");
    if (c.standing == "file") write_file_bytes(path("to"), "other");
    if (c.standing == "link") {
      ASSERT_EQ(::symlink("nowhere", path("to").c_str()), 0);
    }
    PosixCalls calls = PosixCalls::of_the_system();
    calls.rename_no_replace = c.rename_no_replace;
    PosixFileSystem host(calls);
    EXPECT_EQ(host.rename(path("from"), path("to"), Replace::never).error, c.error);
    const bool renamed = c.error == 0;
    EXPECT_EQ(path_exists(path("from")), !renamed);
    const std::optional<std::string> to = read_file_bytes(path("to"));
    if (renamed) {
      EXPECT_EQ(to, "old");
    } else {
      EXPECT_EQ(to, c.standing == "file" ? std::optional<std::string>("other") : std::nullopt);
    }
  }
}

int not_supported(const char*, const char*) {
  errno = ENOTSUP;
  return -1;
}

// Where the file system cannot exchange two names in one step, the undo
// goes another way; any other failure of the exchange is the answer.
TEST_F(PosixHostTest, AnExchangeThatTheFileSystemLacksIsUnsupported) {
  const std::pair<int (*)(const char*, const char*), ExchangeResult> cases[] = {
      {no_such_rename, {ExchangeResult::Outcome::unsupported, 0}},
      {no_such_call, {ExchangeResult::Outcome::unsupported, 0}},
      {not_supported, {ExchangeResult::Outcome::unsupported, 0}},
      {refused_rename, {ExchangeResult::Outcome::failed, EACCES}},
  };
  write_file_bytes(path("a"), "A");
  write_file_bytes(path("b"), "B");
  for (const auto& [exchange, expected] : cases) {
    PosixCalls calls = PosixCalls::of_the_system();
    calls.rename_exchange = exchange;
    const ExchangeResult result = PosixFileSystem(calls).exchange(path("a"), path("b"));
    EXPECT_EQ(result.outcome, expected.outcome) << "cause " << expected.error;
    EXPECT_EQ(result.error, expected.error) << "cause " << expected.error;
  }
  const ExchangeResult done = PosixFileSystem().exchange(path("a"), path("b"));
  if (done.outcome == ExchangeResult::Outcome::unsupported) GTEST_SKIP() << "no exchange here";
  EXPECT_EQ(done.outcome, ExchangeResult::Outcome::exchanged);
  EXPECT_EQ(read_file_bytes(path("a")), "B");
  EXPECT_EQ(read_file_bytes(path("b")), "A");
}

// A read from a pipe may bring fewer bytes than asked for while more are to
// come: the file reads on until it has them all, each piece after the last.
TEST_F(PosixHostTest, AReadThatComesInPiecesIsWhole) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  std::thread writer([&] {
    const int fd = ::open(path("fifo").c_str(), O_WRONLY);
    if (fd < 0) return;
    // The second piece only once the first has been read.
    int waiting = 1;
    if (::write(fd, "ABC", 3) == 3) {
      while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) std::this_thread::yield();
      [[maybe_unused]] const ssize_t second = ::write(fd, "DEF", 3);
    }
    ::close(fd);
  });
  PosixFileSystem host;
  OpenResult opened = host.open(path("fifo"), OpenMode::read);
  std::array<std::uint8_t, 6> bytes{};
  const ReadResult read = opened.file ? opened.file->read(bytes.data(), bytes.size()) : ReadResult{};
  writer.join();
  ASSERT_TRUE(opened.file);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(read.count)), "ABCDEF");
}

// Every hold holds, a hold after a release too; a second hold changes
// nothing, and one release ends both. A release without a hold leaves alone
// what the caller itself blocked.
TEST(PosixSessionTest, HoldsTheStopSignalsAgainAfterARelease) {
  const auto blocked = [](int signal) {
    sigset_t now;
    ::sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
  };
  const auto held = [&] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
      if (!blocked(signal)) return false;
    return true;
  };
  PosixSession session;
  for (int round = 0; round < 2; ++round) {
    session.hold_interrupts();
    EXPECT_TRUE(held()) << round;
    session.hold_interrupts();
    session.release_interrupts();
    EXPECT_FALSE(blocked(SIGTERM)) << round;
  }
  sigset_t callers;
  sigemptyset(&callers);
  sigaddset(&callers, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &callers, nullptr);
  session.release_interrupts();
  EXPECT_TRUE(blocked(SIGTERM));
  ::sigprocmask(SIG_UNBLOCK, &callers, nullptr);
}

extern "C" void handler_of_the_test(int) {}

// While the editor runs, this process lets it have the interrupts and
// waits for its end; once it has ended, every signal does here what it did
// before, a handler of the caller's and an ignored child's end included.
TEST_F(PosixHostTest, TheEditorLeavesTheSignalsAsTheyWere) {
  write_file_bytes(path("list"), "AO-10\r\n");
  struct sigaction own {};
  own.sa_handler = handler_of_the_test;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  const std::pair<int, const struct sigaction*> wanted[] = {
      {SIGINT, &own}, {SIGQUIT, &own}, {SIGCHLD, &ignore}};
  std::array<struct sigaction, 3> saved{};
  for (std::size_t i = 0; i < saved.size(); ++i)
    ::sigaction(wanted[i].first, wanted[i].second, &saved[i]);
  PosixSession session;
  const ProgramResult result = session.run_editor("true", path("list"));
  for (std::size_t i = 0; i < saved.size(); ++i) {
    struct sigaction now {};
    ::sigaction(wanted[i].first, &saved[i], &now);
    EXPECT_EQ(now.sa_handler, wanted[i].second->sa_handler) << "signal " << wanted[i].first;
  }
  EXPECT_EQ(result.outcome, ProgramResult::Outcome::exited);
  EXPECT_EQ(result.code, 0);
}

// Every call of the file system that fails says why, with the cause the
// system gave: the runs put it into their messages. Nothing under a name is
// an answer, not a failure, where the call says so.
TEST_F(PosixHostTest, EachFailedCallGivesTheSystemsCause) {
  write_file_bytes(path("file"), "x");
  ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  // A FIFO opens for writing only while it has a reader.
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PosixFileSystem host;
  const std::string missing = path("missing");
  OpenResult fifo = host.open(path("fifo"), OpenMode::write);
  ASSERT_TRUE(fifo.file);
  struct Case {
    const char* what;
    ErrorCode error;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"sync of what cannot be made durable", fifo.file->sync().error, EINVAL},
      {"open of a missing file", host.open(missing, OpenMode::read).error, ENOENT},
      {"open of a directory for writing", host.open(dir_, OpenMode::write).error, EISDIR},
      {"new file over a file", host.open(path("file"), OpenMode::create_new).error, EEXIST},
      {"new file over a link that leads nowhere", host.open(path("dangling"), OpenMode::create_new).error,
       EEXIST},
      {"status of a missing file", host.status(missing, Links::follow).error, 0},
      {"status under a file", host.status(path("file/x"), Links::dont_follow).error, 0},
      {"status through a link that loops", host.status(path("loop"), Links::follow).error, ELOOP},
      {"status of the link that loops", host.status(path("loop"), Links::dont_follow).error, 0},
      {"removal of a missing file", host.remove(missing, IfMissing::fail).error, ENOENT},
      {"removal of a missing leftover", host.remove(missing, IfMissing::ok).error, 0},
      {"removal of a directory as a leftover", host.remove(dir_, IfMissing::ok).error, EISDIR},
      {"exchange with a missing name", host.exchange(path("file"), missing).error, ENOENT},
      {"replace from a missing name", host.rename(missing, path("file"), Replace::allowed).error, ENOENT},
      {"link over an existing name", host.link(path("file"), path("dangling")).error, EEXIST},
      {"link of a missing file", host.link(missing, path("new")).error, ENOENT},
      {"space of a missing directory", host.free_space(missing + "/").error, ENOENT},
      {"flush of a missing directory", host.sync_directory(missing + "/").error, ENOENT},
      {"lock of a missing directory", host.lock_directory(missing + "/").error, ENOENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
  // A name that leads to no file is missing, and the link itself is there;
  // a name under a file is missing too.
  EXPECT_EQ(host.status(path("dangling"), Links::follow).kind, FileStatus::Kind::missing);
  EXPECT_EQ(host.status(path("dangling"), Links::dont_follow).kind, FileStatus::Kind::other);
  EXPECT_FALSE(host.status(path("file/x"), Links::follow).exists());
  ::close(reader);
  // The failed calls changed nothing.
  EXPECT_EQ(read_file_bytes(path("file")), "x");
  EXPECT_TRUE(path_exists(path("dangling")));
  EXPECT_FALSE(path_exists(missing));
}

// The shell hands its process over only to a command of plain words whose
// first word names a program; anything that could make it more than one
// command, or something other than a program, keeps the shell in between.
TEST(PlainShellCommand, OnlyWordsThatStartAProgramArePlain) {
  const std::pair<const char*, bool> cases[] = {
      {"vi", true},
      {"  ed -s ", true},
      {"code\t--wait --new-window", true},
      {"/usr/bin/emacs -nw +3", true},
      {"gvim -f -c set\\ tw=0", false},
      {"vi; rm -f x", false},
      {"vi && true", false},
      {"vi | tee", false},
      {"vi < /dev/tty", false},
      {"vi > log", false},
      {"(vi)", false},
      {"$EDITOR", false},
      {"`which vi`", false},
      {"'my editor' -q", false},
      {"\"my editor\"", false},
      {"my\\ editor", false},
      {"vi\nrm x", false},
      {"vi # comment", false},
      {"TERM=xterm vi", false},
      {"! vi", false},
      {"{ vi; }", false},
      {"vi *.txt", false},
      {"vi file?", false},
      {"vi [ab]", false},
      {"~/bin/ed", false},
      {"exec vi", false},
      {"command vi", false},
      {"time vi", false},
      {"  time vi", false},
      {" if", false},
      {"if", false},
      {"", false},
      {" \t", false},
  };
  for (const auto& [command, plain] : cases) EXPECT_EQ(is_plain_shell_command(command), plain) << command;
}

}  // namespace
}  // namespace ovrank
