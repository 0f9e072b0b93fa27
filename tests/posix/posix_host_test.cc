#include "host/posix_files.h"
#include "host/posix_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process_runner.h"
#include "support/test_helpers.h"

namespace ovrank {
namespace {

using testing::as_on_terminal;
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

// The write(2) that the host is handed, moving what a script says call by
// call: at most that many bytes, nothing, or nothing with EINTR. Past the
// script the last step repeats. A loop that never gives up ends at the cap,
// with another cause than any a test expects.
constexpr long interrupted = -1;
constexpr long everything = std::numeric_limits<long>::max();

struct WriteScript {
  std::vector<long> steps;
  std::size_t calls = 0;
};
WriteScript write_script;

ssize_t scripted_write(int fd, const void* data, std::size_t size) {
  if (++write_script.calls > 1000) {
    errno = ENOSPC;
    return -1;
  }
  const std::vector<long>& steps = write_script.steps;
  const long step = steps[std::min(write_script.calls, steps.size()) - 1];
  if (step == interrupted) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, data, std::min(size, static_cast<std::size_t>(step)));
}

PosixCalls calls_that_write_by(std::vector<long> steps) {
  write_script = {std::move(steps), 0};
  PosixCalls calls = PosixCalls::of_the_system();
  calls.write = scripted_write;
  return calls;
}

// Writes that come up short and then go on, and writes that stop: each
// piece goes where the last one ended, and what the caller is told is all
// the bytes, or a failure with the count of those that went out.
struct ShortWriteCase {
  const char* what;
  std::vector<long> steps;
  std::size_t moved;  // of the ten bytes
};
const ShortWriteCase short_writes[] = {
    {"one byte at a time", {1}, 10},
    {"one byte, then all the rest", {1, everything}, 10},
    {"three bytes at a time", {3}, 10},
    {"interrupted before the first byte", {interrupted, everything}, 10},
    {"interrupted between two pieces", {4, interrupted, everything}, 10},
    {"nothing moved after two bytes", {2, 0, everything}, 2},
    {"nothing moved at all", {0}, 0},
};

// The ten bytes stand between others, so that a piece taken from the wrong
// place, or one too long, shows in what arrives.
const std::string around_the_bytes = "<<<<ABCDEFGHIJ>>>>";
const char* const the_bytes = around_the_bytes.data() + 4;

TEST_F(PosixHostTest, AShortWriteGoesOnWhereItEndedOrFails) {
  for (const ShortWriteCase& c : short_writes) {
    SCOPED_TRACE(c.what);
    PosixFileSystem host(calls_that_write_by(c.steps));
    OpenResult opened = host.open(path("data"), OpenMode::write);
    ASSERT_TRUE(opened.file);
    const WriteResult written =
        opened.file->write(reinterpret_cast<const std::uint8_t*>(the_bytes), 10);
    EXPECT_EQ(written.count, c.moved);
    EXPECT_EQ(written.error, c.moved == 10 ? 0 : EIO);
    EXPECT_TRUE(opened.file->close().ok());
    EXPECT_EQ(read_file_bytes(path("data")), std::string(the_bytes, c.moved));
  }
}

// The number the next descriptor this process opens would get: the lowest
// free one.
int next_descriptor(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Another open of the directory cannot have its lock while this one holds
// it, in this process as in another. Neither the refused lock nor the held
// one once it is let go keeps a descriptor open.
TEST_F(PosixHostTest, ALockLeavesNoDescriptorBehindHeldOrRefused) {
  PosixFileSystem host;
  const int free_before = next_descriptor(dir_);
  LockResult held = host.lock_directory(dir_ + "/");
  ASSERT_EQ(held.outcome, LockOutcome::held);
  const int free_while_held = next_descriptor(dir_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const LockResult refused = host.lock_directory(dir_ + "/");
    EXPECT_EQ(refused.outcome, LockOutcome::busy);
    EXPECT_FALSE(refused.lock);
  }
  EXPECT_EQ(next_descriptor(dir_), free_while_held);
  held.lock.reset();
  EXPECT_EQ(next_descriptor(dir_), free_before);
  EXPECT_EQ(host.lock_directory(dir_ + "/").outcome, LockOutcome::held);
}

// A flush of a directory opens it for a moment, whether the flush is made
// or the directory is missing, and keeps no descriptor of it.
TEST_F(PosixHostTest, AFlushOfTheDirectoryLeavesNoDescriptorBehind) {
  PosixFileSystem host;
  const int free_before = next_descriptor(dir_);
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(host.sync_directory(dir_ + "/").ok());
    EXPECT_EQ(host.sync_directory(dir_ + "/missing/").error, ENOENT);
  }
  EXPECT_EQ(next_descriptor(dir_), free_before);
}

// What a new pseudo-terminal shows while a session asks its question
// there: the session lives in a child that has the terminal as its
// controlling one and its standard output on the file of a path or on that
// terminal. Once what is expected before the answer has shown (or after a
// few seconds without it), "y" is typed, where the question is to be
// answered at all.
struct Asked {
  std::string shown;
  bool answered_yes = false;
};

const std::string question = "Apply? ";
const std::string the_terminal_itself;

[[noreturn]] void ask_in_child(const char* terminal_name, const std::string& output_path,
                               const PosixCalls& calls, const std::string& report) {
  const int terminal = ::setsid() < 0 ? -1 : ::open(terminal_name, O_RDWR);
  const int output =
      output_path.empty() ? terminal : ::open(output_path.c_str(), O_WRONLY | O_NOCTTY);
  if (terminal < 0 || output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(3);
  PosixSession session(calls);
  const int free_before = ::fcntl(STDIN_FILENO, F_DUPFD, 0);
  ::close(free_before);
  const AnswerResult answer = session.ask_terminal(report, question);
  // The question leaves no descriptor of the terminal open behind it.
  const int free_after = ::fcntl(STDIN_FILENO, F_DUPFD, 0);
  if (free_after != free_before) ::_exit(4);
  ::_exit(answer.kind == AnswerResult::Kind::line && answer.line == "y" ? 0 : 1);
}

// Reads the terminal until the text has shown or the time is up.
void read_terminal(int controller, std::string& shown, const std::string& until) {
  while (shown.find(until) == std::string::npos) {
    struct pollfd ready = {controller, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) return;
    char bytes[256];
    const ssize_t got = ::read(controller, bytes, sizeof bytes);
    if (got <= 0) return;
    shown.append(bytes, static_cast<std::size_t>(got));
  }
}

// The child's status once it has ended; one that still waits after a few
// seconds is killed.
int status_of_child(pid_t child) {
  int status = 0;
  for (int waited_ms = 0; waited_ms < 5000; ++waited_ms) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return status;
}

// This process holds the terminal open too, so that what the child wrote
// last is still there to read once it has ended.
Asked ask_on_a_new_terminal(const PosixCalls& calls, const std::string& report,
                            const std::string& shown_before_answer, const std::string& output,
                            bool answered = true) {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) return {};
  const std::string name = ::ptsname(controller);
  const int held = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child == 0) ask_in_child(name.c_str(), output, calls, report);
  Asked asked;
  read_terminal(controller, asked.shown, shown_before_answer);
  if (answered && ::write(controller, "y\n", 2) != 2) ::kill(child, SIGKILL);
  const int status = status_of_child(child);
  ::fcntl(controller, F_SETFL, O_NONBLOCK);
  char bytes[256];
  for (ssize_t got; (got = ::read(controller, bytes, sizeof bytes)) > 0;)
    asked.shown.append(bytes, static_cast<std::size_t>(got));
  ::close(held);
  ::close(controller);
  asked.answered_yes = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return asked;
}

// The report and the question reach the terminal whole through writes that
// come up short. A write that moves nothing gives the report up, and then
// no question is asked: its answer would follow a report nobody saw.
TEST(PosixSessionTest, TheQuestionsWritesGoOnWhereTheyEnded) {
  const std::string report(the_bytes, 9);
  for (const ShortWriteCase& c : short_writes) {
    SCOPED_TRACE(c.what);
    const bool whole = c.moved == 10;
    const std::string before_answer =
        as_on_terminal((report + "\n").substr(0, c.moved)) + (whole ? question : "");
    const Asked asked = ask_on_a_new_terminal(calls_that_write_by(c.steps), report + "\n",
                                              before_answer, "/dev/null", whole);
    EXPECT_EQ(asked.shown, before_answer + (whole ? "y\r\n" : ""));
    EXPECT_EQ(asked.answered_yes, whole);
  }
}

// Where standard output is the terminal itself, the report is there
// already: only the question is written. Another terminal is somewhere
// else, as a file is.
TEST(PosixSessionTest, TheReportIsNotShownTwiceOnTheTerminal) {
  const int other = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_TRUE(other >= 0 && ::grantpt(other) == 0 && ::unlockpt(other) == 0);
  const std::pair<std::string, std::string> cases[] = {
      {the_terminal_itself, question},
      {::ptsname(other), as_on_terminal("Report.\n") + question},
  };
  for (const auto& [output, before_answer] : cases) {
    SCOPED_TRACE(output.empty() ? "the terminal itself" : "another terminal");
    const Asked asked =
        ask_on_a_new_terminal(PosixCalls::of_the_system(), "Report.\n", before_answer, output);
    EXPECT_EQ(asked.shown, before_answer + "y\r\n");
    EXPECT_TRUE(asked.answered_yes);
  }
  ::close(other);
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

// A stop signal removes the file last named, not one named before it or a
// mix of the two names, and none once the removal is called off; the
// process then ends by that signal.
TEST_F(PosixHostTest, AStopSignalRemovesTheFileLastNamed) {
  const struct {
    const char* what;
    std::vector<std::string> named;
    bool first_stays;
    bool second_stays;
  } cases[] = {
      {"a longer name, then a shorter one", {"a-longer-name", "x"}, true, false},
      {"a name, then the removal called off", {"a-longer-name", ""}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(path("a-longer-name"), "1");
    write_file_bytes(path("x"), "2");
    const pid_t child = ::fork();
    if (child == 0) {
      PosixSession session;
      for (const std::string& name : c.named) session.remove_when_stopped(name.empty() ? "" : path(name));
      ::raise(SIGTERM);
      ::_exit(0);
    }
    const int status = status_of_child(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(path_exists(path("a-longer-name")), c.first_stays);
    EXPECT_EQ(path_exists(path("x")), c.second_stays);
  }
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

}  // namespace
}  // namespace ovrank
