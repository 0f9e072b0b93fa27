// The terminal on POSIX systems: termios on the process's terminal, and the
// signals that matter to a full-screen program (SIGWINCH, those that ask it
// to stop, and job control's SIGTSTP and SIGCONT) turned into input through
// a pipe that their handler writes.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "host/terminal.h"

namespace ovrank {

// SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP and SIGCONT.
constexpr std::size_t caught_signal_count = 7;

// What the terminal is given from outside: whether it shows colour, and the
// write it draws with. The program's is the system's; a test hands in one
// that moves fewer bytes than asked.
struct PosixTerminalSetup {
  bool colour = false;
  ssize_t (*write)(int fd, const void* data, std::size_t size) = ::write;
};

class PosixTerminal : public Terminal {
 public:
  // Works on the descriptor of a terminal; closes it at the end when owned.
  PosixTerminal(int fd, bool owned, PosixTerminalSetup setup = {});
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Only one terminal of a process is raw at a time, since the signals'
  // handler has one pipe to write to; a second fails with EBUSY.
  int enter_raw_mode() override;
  void leave_raw_mode() override;
  TerminalInput read(int timeout_ms) override;
  TerminalSize size() override;
  int write(std::string_view bytes) override;
  bool shows_colour() override { return setup_.colour; }
  bool can_stop_as_job() override;
  int stop_as_job() override;

 private:
  int catch_signals();
  void release_signals();
  TerminalInput read_signals();

  int fd_;
  bool owned_;
  PosixTerminalSetup setup_;
  bool raw_ = false;
  termios saved_{};
  std::array<int, 2> pipe_{-1, -1};
  // What each caught signal did before, given back with the modes.
  std::array<struct sigaction, caught_signal_count> saved_actions_{};
  std::array<bool, caught_signal_count> caught_{};
};

// The terminal of this process, whatever its standard streams are: null
// when it has none. It shows colour unless the environment says otherwise.
std::unique_ptr<Terminal> open_full_screen_terminal();

}  // namespace ovrank
