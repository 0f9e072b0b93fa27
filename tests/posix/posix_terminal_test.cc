// The POSIX terminal on a pseudo-terminal of the test's own: the modes it
// sets and gives back, the keys it reads, and the signals it turns into
// input while it is raw.
#include "host/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>

#include "support/prerequisites.h"

namespace ovrank {
namespace {

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller_, 0);
    ASSERT_EQ(::grantpt(controller_), 0);
    ASSERT_EQ(::unlockpt(controller_), 0);
    device_ = ::open(::ptsname(controller_), O_RDWR | O_NOCTTY);
    ASSERT_GE(device_, 0);
  }
  void TearDown() override {
    if (device_ >= 0) ::close(device_);
    if (controller_ >= 0) ::close(controller_);
  }
  termios modes() const {
    termios now{};
    ::tcgetattr(device_, &now);
    return now;
  }
  void type(const char* bytes) const {
    ASSERT_EQ(::write(controller_, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  }

  int controller_ = -1;
  int device_ = -1;
};

// The descriptors this process has open, by asking for each number's flags.
std::size_t open_descriptors() {
  std::size_t open = 0;
  for (int fd = 0; fd < 1024; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
  return open;
}

// The terminal starts out set up as badly for keys as a terminal can be:
// the eighth bit stripped, CR and NL translated or dropped, a break turned
// into bytes or a signal, a read that returns after a pause with nothing.
void set_every_mode_raw_must_undo(int fd) {
  termios odd{};
  ASSERT_EQ(::tcgetattr(fd, &odd), 0);
  odd.c_iflag |= IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
  odd.c_lflag |= ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  odd.c_cc[VMIN] = 0;
  odd.c_cc[VTIME] = 5;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &odd), 0);
}

TEST_F(PseudoTerminal, IsRawUntilItGivesTheModesBack) {
  set_every_mode_raw_must_undo(device_);
  const termios before = modes();
  const std::size_t descriptors = open_descriptors();
  {
    PosixTerminal terminal(device_, false);
    ASSERT_EQ(terminal.enter_raw_mode(), 0);
    const termios raw = modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    // Ctrl-C is a byte like any other, a CR stays a CR, and a byte of a
    // name keeps its eighth bit.
    type("\x03\r\x1b[A\xe9");
    const TerminalInput input = terminal.read(Terminal::no_timeout);
    EXPECT_EQ(input.kind, TerminalInput::Kind::bytes);
    EXPECT_EQ(input.bytes, "\x03\r\x1b[A\xe9");
    EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::timed_out);
    // One key, one byte.
    type("j");
    EXPECT_EQ(terminal.read(Terminal::no_timeout).bytes, "j");
    terminal.leave_raw_mode();
    EXPECT_EQ(modes().c_lflag, before.c_lflag);
    ASSERT_EQ(terminal.enter_raw_mode(), 0);
  }
  // Destroyed while raw: the modes are back all the same.
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  EXPECT_EQ(modes().c_iflag, before.c_iflag);
  EXPECT_EQ(modes().c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(modes().c_cc[VTIME], before.c_cc[VTIME]);
  // And every descriptor it took for the signals is given back.
  EXPECT_EQ(open_descriptors(), descriptors);
}

// A terminal that was never made raw, or was given back already, is left
// as it is when it goes: the modes it saved are of no use then.
TEST_F(PseudoTerminal, LeavesATerminalItNeverMadeRawAlone) {
  set_every_mode_raw_must_undo(device_);
  const termios before = modes();
  {
    PosixTerminal terminal(device_, false);
    terminal.leave_raw_mode();
  }
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  EXPECT_EQ(modes().c_iflag, before.c_iflag);
  EXPECT_EQ(modes().c_cc[VTIME], before.c_cc[VTIME]);
}

// What the screen is sent reaches the terminal byte for byte, the first
// byte of each write included.
TEST_F(PseudoTerminal, WritesEveryByte) {
  PosixTerminal terminal(device_, false);
  ASSERT_EQ(terminal.enter_raw_mode(), 0);
  const std::string screen = "\x1b[1;1H\x1b[7m> 1   AO-10\x1b[0m\x1b[K";
  ASSERT_EQ(terminal.write(screen), 0);
  ASSERT_EQ(terminal.write("?"), 0);
  // Bytes missing would leave a read waiting for ever: the look for more
  // gives up once nothing has come for a long while.
  std::string arrived;
  pollfd more{controller_, POLLIN, 0};
  while (arrived.size() < screen.size() + 1 && ::poll(&more, 1, 10000) == 1) {
    char bytes[64];
    const ssize_t n = ::read(controller_, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    arrived.append(bytes, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(arrived, screen + "?");
}

TEST_F(PseudoTerminal, TellsTheSizeAndItsChange) {
  winsize window{};
  window.ws_col = 57;
  window.ws_row = 13;
  ASSERT_EQ(::ioctl(device_, TIOCSWINSZ, &window), 0);
  PosixTerminal terminal(device_, false);
  ASSERT_EQ(terminal.enter_raw_mode(), 0);
  EXPECT_EQ(terminal.size().columns, 57);
  EXPECT_EQ(terminal.size().rows, 13);
  // The smallest window there is is told as it is.
  window.ws_col = 1;
  window.ws_row = 1;
  ASSERT_EQ(::ioctl(device_, TIOCSWINSZ, &window), 0);
  EXPECT_EQ(terminal.size().columns, 1);
  EXPECT_EQ(terminal.size().rows, 1);
  // A window that tells rows but no columns tells no size: the usual one.
  window.ws_col = 0;
  ASSERT_EQ(::ioctl(device_, TIOCSWINSZ, &window), 0);
  EXPECT_EQ(terminal.size().columns, 80);
  EXPECT_EQ(terminal.size().rows, 24);
  // The pseudo-terminal is no terminal of this process, so the signal is
  // sent as the system would send it.
  ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_EQ(terminal.read(Terminal::no_timeout).kind, TerminalInput::Kind::resized);
  EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::timed_out);
}

#ifdef __linux__
// Linux shows in /proc the system call each thread of a process waits in.
pid_t this_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

testing::Prerequisite thread_calls_shown() {
  return testing::proc("/proc/self/task/" + std::to_string(this_thread_id()) + "/syscall");
}

// Waits until the thread is blocked in the system call; false when it was
// not seen there within a few seconds.
bool blocked_in(pid_t thread, long call) {
  const std::string file = "/proc/self/task/" + std::to_string(thread) + "/syscall";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream in(file);
    long now = -1;
    if (in >> now && now == call) return true;
    std::this_thread::yield();
  }
  return false;
}

// The wait for a key: ppoll on every Linux, poll where the system still has it.
#ifdef SYS_poll
constexpr long waits_for_input[] = {SYS_poll, SYS_ppoll};
#else
constexpr long waits_for_input[] = {SYS_ppoll};
#endif
#endif

// A new size that comes while the read waits cuts the wait short: it is
// told as a resize, and the read does not end as if the terminal were gone.
TEST_F(PseudoTerminal, TellsAResizeThatCutsTheWaitShort) {
#ifndef __linux__
  GTEST_SKIP() << "prerequisite PROC missing: no /proc shows the call a thread waits in";
#else
  OVRANK_NEEDS(thread_calls_shown());
  PosixTerminal terminal(device_, false);
  ASSERT_EQ(terminal.enter_raw_mode(), 0);
  const pid_t reader = this_thread_id();
  const pthread_t reading = ::pthread_self();
  std::atomic<bool> seen_waiting{false};
  std::thread resizer([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen_waiting && std::chrono::steady_clock::now() < give_up)
      for (const long call : waits_for_input) seen_waiting = seen_waiting || blocked_in(reader, call);
    // Sent also when the wait was never seen, so that the read ends.
    ::pthread_kill(reading, SIGWINCH);
  });
  const TerminalInput input = terminal.read(Terminal::no_timeout);
  resizer.join();
  ASSERT_TRUE(seen_waiting) << "the read was never seen waiting for a key";
  EXPECT_EQ(input.kind, TerminalInput::Kind::resized);
#endif
}

// The terminal's write, through the seam, as the system's write: it notes
// while it waits in the system, and each time the system gave back less
// than all it was given, or nothing at all because a signal came.
struct WatchedWrites {
  std::atomic<bool> in_write{false};
  std::atomic<int> cut_short{0};
};
WatchedWrites watched;

ssize_t watched_write(int fd, const void* data, std::size_t size) {
  watched.in_write = true;
  const ssize_t put = ::write(fd, data, size);
  const int error = errno;
  watched.in_write = false;
  if ((put < 0 && error == EINTR) || (put >= 0 && static_cast<std::size_t>(put) < size)) ++watched.cut_short;
  errno = error;
  return put;
}

// A write cut short by a new size while it waits, after some of its bytes
// or before the first one (the terminal full already): it goes on with the
// rest. Nothing reads the terminal until a new size has cut a write short,
// so that the write must wait; the new size is sent again while the write
// is still seen in the system. A terminal that takes the whole megabyte
// without a wait leaves nothing to cut short.
TEST_F(PseudoTerminal, WritesOnWithTheRestAfterAResizeCutsAWriteShort) {
  std::string untried;
  for (const bool full_before : {false, true}) {
    SCOPED_TRACE(full_before ? "before the first byte" : "after some bytes");
    watched.cut_short = 0;
    PosixTerminalSetup setup;
    setup.write = watched_write;
    PosixTerminal terminal(device_, false, setup);
    ASSERT_EQ(terminal.enter_raw_mode(), 0);
    std::size_t filled = 0;
    if (full_before) {
      const int filler = ::open(::ptsname(controller_), O_WRONLY | O_NOCTTY | O_NONBLOCK);
      ASSERT_GE(filler, 0);
      // The system moves what waits on the way in a while: filled again
      // until a pass finds no more room.
      const std::string bytes(4096, 'x');
      for (std::size_t pass = 1; pass > 0;) {
        pass = 0;
        for (std::size_t size = bytes.size(); size > 0; size /= 2)
          for (ssize_t n; (n = ::write(filler, bytes.data(), size)) > 0;) pass += static_cast<std::size_t>(n);
        filled += pass;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(filler);
    }
    const std::string screen(full_before ? 100 : 1 << 20, 'x');
    const pthread_t writing = ::pthread_self();
    std::atomic<bool> written{false};
    std::size_t arrived = 0;
    bool gave_up = false;
    std::thread user([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (watched.cut_short == 0 && !written && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (watched.in_write) ::pthread_kill(writing, SIGWINCH);
      }
      gave_up = watched.cut_short == 0 && !written;
      pollfd more{controller_, POLLIN, 0};
      char bytes[4096];
      while (arrived < filled + screen.size() && ::poll(&more, 1, 10000) == 1) {
        const ssize_t n = ::read(controller_, bytes, sizeof bytes);
        if (n <= 0) break;
        arrived += static_cast<std::size_t>(n);
      }
    });
    const int result = terminal.write(screen);
    written = true;
    user.join();
    EXPECT_FALSE(gave_up) << "the write waited, yet no new size cut it short";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(arrived, filled + screen.size());
    if (watched.cut_short == 0 && !gave_up) {
      untried += "the terminal took " + std::to_string(screen.size()) + " bytes " +
                 (full_before ? "after it was full" : "") + " without a wait; ";
      continue;
    }
    EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::resized);
  }
  if (!untried.empty()) GTEST_SKIP() << untried << "nothing to cut short";
}

extern "C" void handler_of_the_terminal_test(int) {}

constexpr int signals_taken_while_raw[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

TEST_F(PseudoTerminal, TakesARequestToStopAsInputWhileRaw) {
  // Each signal had a handler of its own before: every one is given back.
  struct sigaction own {};
  own.sa_handler = handler_of_the_terminal_test;
  std::map<int, struct sigaction> before;
  for (const int signal : signals_taken_while_raw) ::sigaction(signal, &own, &before[signal]);
  {
    PosixTerminal terminal(device_, false);
    ASSERT_EQ(terminal.enter_raw_mode(), 0);
    PosixTerminal second(device_, false);
    EXPECT_EQ(second.enter_raw_mode(), EBUSY);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    const TerminalInput input = terminal.read(Terminal::no_timeout);
    EXPECT_EQ(input.kind, TerminalInput::Kind::stopped);
    EXPECT_EQ(input.signal, SIGTERM);
    terminal.leave_raw_mode();
    for (const int signal : signals_taken_while_raw) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, handler_of_the_terminal_test) << "signal " << signal;
    }
  }
  for (const int signal : signals_taken_while_raw) ::sigaction(signal, &before[signal], nullptr);
}

// A request to stop that was ignored stays ignored; so does the job's stop,
// as a shell without job control leaves it, and the job then cannot stop.
TEST_F(PseudoTerminal, LeavesAnIgnoredRequestIgnored) {
  for (const int signal : {SIGHUP, SIGTSTP}) {
    SCOPED_TRACE(signal);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(signal, &ignore, &old);
    {
      PosixTerminal terminal(device_, false);
      EXPECT_FALSE(terminal.can_stop_as_job());
      ASSERT_EQ(terminal.enter_raw_mode(), 0);
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_IGN);
      EXPECT_EQ(terminal.can_stop_as_job(), signal != SIGTSTP);
      if (signal == SIGTSTP) {
        EXPECT_EQ(terminal.stop_as_job(), 0);  // and does not stop
      }
    }
    ::sigaction(signal, &old, nullptr);
  }
}

// A new window size and a continue are the terminal's own business: they
// come as input even where the program was started with them ignored.
TEST_F(PseudoTerminal, TakesAResizeAndAContinueWhateverTheyWereAtTheStart) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_resize {}, old_continue {};
  ::sigaction(SIGWINCH, &ignore, &old_resize);
  ::sigaction(SIGCONT, &ignore, &old_continue);
  {
    PosixTerminal terminal(device_, false);
    ASSERT_EQ(terminal.enter_raw_mode(), 0);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::resized);
    ASSERT_EQ(::raise(SIGCONT), 0);
    EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::continued);
  }
  ::sigaction(SIGWINCH, &old_resize, nullptr);
  ::sigaction(SIGCONT, &old_continue, nullptr);
}

// A stop of the job from outside, and a continue, come as input; after the
// continue the terminal is raw again, whatever was done to it meanwhile.
TEST_F(PseudoTerminal, TakesJobControlAsInput) {
  OVRANK_NEEDS(testing::signal_at_default(SIGTSTP, "SIGTSTP"));
  PosixTerminal terminal(device_, false);
  ASSERT_EQ(terminal.enter_raw_mode(), 0);
  ASSERT_TRUE(terminal.can_stop_as_job());
  ASSERT_EQ(::raise(SIGTSTP), 0);
  ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_EQ(terminal.read(Terminal::no_timeout).kind, TerminalInput::Kind::job_stop);
  termios cooked = modes();
  cooked.c_lflag |= ECHO | ICANON;
  ASSERT_EQ(::tcsetattr(device_, TCSANOW, &cooked), 0);
  ASSERT_EQ(::raise(SIGCONT), 0);
  EXPECT_EQ(terminal.read(Terminal::no_timeout).kind, TerminalInput::Kind::continued);
  EXPECT_EQ(modes().c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(terminal.read(0).kind, TerminalInput::Kind::timed_out);
}

// The job stopped by the terminal in a child of its own, on the test's
// pseudo-terminal: while it is stopped the modes are those from before,
// and once it goes on they are raw again.
TEST_F(PseudoTerminal, StopsTheJobWithTheModesGivenBack) {
  OVRANK_NEEDS(testing::signal_at_default(SIGTSTP, "SIGTSTP"));
  set_every_mode_raw_must_undo(device_);
  const termios before = modes();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, whose parent is in the session: a stop of an
    // orphaned group would be dropped.
    ::setpgid(0, 0);
    PosixTerminal terminal(device_, false);
    if (terminal.enter_raw_mode() != 0 || terminal.stop_as_job() != 0) ::_exit(1);
    const bool raw_again = (modes().c_lflag & ICANON) == 0;
    terminal.leave_raw_mode();
    ::_exit(raw_again && (modes().c_lflag & ICANON) != 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  EXPECT_EQ(modes().c_iflag, before.c_iflag);
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The terminal's writes through the seam: writes that move a part of what
// they were given, one cut short by a signal, one that moves nothing.
ssize_t one_byte_a_time(int fd, const void* data, std::size_t) { return ::write(fd, data, 1); }

ssize_t interrupted_every_other_time(int fd, const void* data, std::size_t size) {
  static bool interrupted = false;
  interrupted = !interrupted;
  if (interrupted) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, data, std::min<std::size_t>(size, 2));
}

ssize_t moves_nothing(int, const void*, std::size_t) { return 0; }

ssize_t full_disk(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(PseudoTerminal, WritesAllTheBytesOrTellsWhy) {
  const struct {
    const char* what;
    ssize_t (*write)(int, const void*, std::size_t);
    int error;
  } cases[] = {
      {"a byte at a time", one_byte_a_time, 0},
      {"cut short by a signal", interrupted_every_other_time, 0},
      {"nothing moved", moves_nothing, EIO},
      {"a failure", full_disk, ENOSPC},
  };
  const std::string screen = "\x1b[1;1H\x1b[0;7m> 1   AO-10\x1b[0m";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PosixTerminalSetup setup;
    setup.write = c.write;
    PosixTerminal terminal(device_, false, setup);
    EXPECT_EQ(terminal.write(screen), c.error);
    std::string arrived;
    pollfd more{controller_, POLLIN, 0};
    while (::poll(&more, 1, c.error == 0 && arrived.size() < screen.size() ? 10000 : 0) == 1) {
      char bytes[64];
      const ssize_t n = ::read(controller_, bytes, sizeof bytes);
      if (n <= 0) break;
      arrived.append(bytes, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(arrived, c.error == 0 ? screen : "");
  }
}

// A terminal that hangs up has just closed: no failure to tell of. What is
// drawn on it then fails with the system's cause, and the draw is not tried
// for ever.
TEST_F(PseudoTerminal, SaysWhenTheTerminalIsGone) {
  PosixTerminal terminal(device_, false);
  ASSERT_EQ(terminal.enter_raw_mode(), 0);
  // A new size told just before, as when a window is closed.
  ASSERT_EQ(::raise(SIGWINCH), 0);
  ASSERT_EQ(terminal.read(Terminal::no_timeout).kind, TerminalInput::Kind::resized);
  ::close(controller_);
  controller_ = -1;
  const TerminalInput input = terminal.read(Terminal::no_timeout);
  EXPECT_EQ(input.kind, TerminalInput::Kind::closed);
  EXPECT_EQ(input.error, 0);
  EXPECT_EQ(terminal.write("\x1b[1;1H"), EIO);
}

// A program whose standard streams are files may be given a descriptor that
// is no terminal: raw mode is refused with the cause, and nothing of the
// process is changed by the attempt.
TEST(PosixTerminalTest, RefusesWhatIsNoTerminalAndChangesNothing) {
  const int not_a_terminal = ::open("/dev/null", O_RDWR);
  ASSERT_GE(not_a_terminal, 0);
  const std::size_t descriptors = open_descriptors();
  std::map<int, struct sigaction> before;
  for (const int signal : signals_taken_while_raw) ::sigaction(signal, nullptr, &before[signal]);
  {
    PosixTerminal terminal(not_a_terminal, false);
    EXPECT_EQ(terminal.enter_raw_mode(), ENOTTY);
    for (const int signal : signals_taken_while_raw) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, before[signal].sa_handler) << "signal " << signal;
    }
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  // A terminal may be made raw after all: the refusal left nothing held.
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const int device = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(device, 0);
  {
    PosixTerminal terminal(device, false);
    EXPECT_EQ(terminal.enter_raw_mode(), 0);
  }
  ::close(device);
  ::close(controller);
  ::close(not_a_terminal);
}

}  // namespace
}  // namespace ovrank
