#include "host/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace ovrank {

namespace {

// The signals the raw terminal takes as input: a new window size, the
// requests to stop, which must not leave the terminal raw behind them, and
// job control's stop and continue, around which the terminal is given back
// and taken again.
constexpr std::array<int, caught_signal_count> caught_signals{SIGWINCH, SIGINT,  SIGTERM, SIGHUP,
                                                              SIGQUIT,  SIGTSTP, SIGCONT};
constexpr std::size_t job_stop_signal = 5;
static_assert(caught_signals[job_stop_signal] == SIGTSTP);

// A signal's handler is given no context; this is where it writes the
// signal's number. It is set only while a terminal is raw, by that terminal.
volatile std::sig_atomic_t signal_pipe = -1;

extern "C" void note_signal(int signal) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds word of a signal; this one may go.
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, &byte, 1);
  errno = saved_errno;
}

int make_signal_pipe(std::array<int, 2>& ends) {
  if (::pipe(ends.data()) != 0) return errno;
  for (const int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  return 0;
}

void close_pipe(const std::array<int, 2>& ends) {
  for (const int end : ends) ::close(end);
}

// A new size and a continue are news; a request that was ignored when the
// program started stays ignored, as the program's other runs leave it.
bool catches(int signal, const struct sigaction& before) {
  return signal == SIGWINCH || signal == SIGCONT || before.sa_handler != SIG_IGN;
}

// SIGTSTP at its default action, as the shell's job control expects, and
// let through for the moment it takes: the process stops here until a
// SIGCONT.
void stop_this_job() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t only_stop;
  sigemptyset(&only_stop);
  sigaddset(&only_stop, SIGTSTP);
  sigset_t mask_before;
  ::sigprocmask(SIG_UNBLOCK, &only_stop, &mask_before);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

// No echo, no line editing, no signals from keys, eight bits through; the
// output is left as it was.
termios raw_modes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

int set_modes(int fd, int when, const termios& modes) {
  while (::tcsetattr(fd, when, &modes) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

TerminalInput closed(int error) { return {TerminalInput::Kind::closed, "", 0, error}; }

}  // namespace

PosixTerminal::PosixTerminal(int fd, bool owned, PosixTerminalSetup setup)
    : fd_(fd), owned_(owned), setup_(setup) {}

PosixTerminal::~PosixTerminal() {
  leave_raw_mode();
  if (owned_) ::close(fd_);
}

int PosixTerminal::enter_raw_mode() {
  if (raw_) return 0;
  if (::tcgetattr(fd_, &saved_) != 0) return errno;
  if (const int error = catch_signals()) return error;
  if (const int error = set_modes(fd_, TCSAFLUSH, raw_modes(saved_))) {
    release_signals();
    return error;
  }
  raw_ = true;
  return 0;
}

void PosixTerminal::leave_raw_mode() {
  if (!raw_) return;
  raw_ = false;
  set_modes(fd_, TCSADRAIN, saved_);
  release_signals();
}

int PosixTerminal::catch_signals() {
  if (signal_pipe >= 0) return EBUSY;
  if (const int error = make_signal_pipe(pipe_)) return error;
  signal_pipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < caught_signals.size(); ++i) {
    ::sigaction(caught_signals[i], nullptr, &saved_actions_[i]);
    caught_[i] = catches(caught_signals[i], saved_actions_[i]);
    if (caught_[i]) ::sigaction(caught_signals[i], &action, nullptr);
  }
  return 0;
}

void PosixTerminal::release_signals() {
  for (std::size_t i = 0; i < caught_signals.size(); ++i)
    if (caught_[i]) ::sigaction(caught_signals[i], &saved_actions_[i], nullptr);
  signal_pipe = -1;
  close_pipe(pipe_);
}

TerminalInput PosixTerminal::read(int timeout_ms) {
  std::array<pollfd, 2> waits{pollfd{fd_, POLLIN, 0}, pollfd{pipe_[0], POLLIN, 0}};
  for (;;) {
    // A signal that cuts the wait short has left its number in the pipe.
    const int ready = ::poll(waits.data(), raw_ ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return closed(errno);
    if (ready == 0) return {TerminalInput::Kind::timed_out, "", 0, 0};
    if (raw_ && (waits[1].revents & POLLIN) != 0) return read_signals();
    std::array<char, 256> bytes{};
    const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return closed(got < 0 ? errno : 0);
    return {TerminalInput::Kind::bytes, std::string(bytes.data(), static_cast<std::size_t>(got)), 0, 0};
  }
}

// Every signal that came since the last look, the weightiest told: a
// request to stop, then one to stop the job, then a continue, then a new
// size. After a continue the terminal is made raw again, since whoever had
// it meanwhile may have set other modes.
TerminalInput PosixTerminal::read_signals() {
  TerminalInput input{TerminalInput::Kind::resized, "", 0, 0};
  bool job_stop = false;
  bool continued = false;
  unsigned char signal = 0;
  while (::read(pipe_[0], &signal, 1) == 1) {
    job_stop = job_stop || signal == SIGTSTP;
    continued = continued || signal == SIGCONT;
    if (signal != SIGWINCH && signal != SIGTSTP && signal != SIGCONT) {
      input.kind = TerminalInput::Kind::stopped;
      input.signal = signal;
    }
  }
  if (input.kind == TerminalInput::Kind::stopped) return input;
  if (job_stop) return {TerminalInput::Kind::job_stop, "", SIGTSTP, 0};
  if (!continued) return input;
  if (const int error = set_modes(fd_, TCSADRAIN, raw_modes(saved_))) return closed(error);
  return {TerminalInput::Kind::continued, "", 0, 0};
}

bool PosixTerminal::can_stop_as_job() { return raw_ && caught_[job_stop_signal]; }

// The modes that the terminal has once the job goes on are those to give
// back at the end: the user may have changed them meanwhile.
int PosixTerminal::stop_as_job() {
  if (!can_stop_as_job()) return 0;
  if (const int error = set_modes(fd_, TCSADRAIN, saved_)) return error;
  stop_this_job();
  if (::tcgetattr(fd_, &saved_) != 0) return errno;
  return set_modes(fd_, TCSADRAIN, raw_modes(saved_));
}

TerminalSize PosixTerminal::size() {
  winsize window{};
  if (::ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return {};
  return {window.ws_col, window.ws_row};
}

int PosixTerminal::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = setup_.write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : EIO;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::unique_ptr<Terminal> open_full_screen_terminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::isatty(fd) == 0) {
    ::close(fd);
    return nullptr;
  }
  PosixTerminalSetup setup;
  setup.colour = colour_wanted(std::getenv("NO_COLOR"), std::getenv("TERM"));
  return std::make_unique<PosixTerminal>(fd, true, setup);
}

}  // namespace ovrank
