// The session on POSIX systems: the C streams for the console, /dev/tty for
// the terminal, posix_spawn and waitpid for the editor, sigprocmask for the
// signals that stop a program.
#pragma once

#include <signal.h>

#include <array>
#include <string>

#include "host/console_session.h"
#include "host/posix_files.h"
#include "host/posix_terminal.h"

namespace ovrank {

// Whether the shell can hand its process over to the program that the
// command starts: words only, the first one naming a program.
bool is_plain_shell_command(const std::string& command);

class PosixSession : public ConsoleSession {
 public:
  // Before anything else, and so before any file is opened: the standard
  // descriptors that are closed are opened on the null device, a reader of
  // the console that goes away only makes console writes fail, and a
  // file-size limit shows as a failed write, not a killed process; the
  // editor still meets those two signals as the program was started with
  // them. The calls' write is the one the terminal's question goes through.
  explicit PosixSession(const PosixCalls& calls = PosixCalls::of_the_system());
  ~PosixSession() override;
  PosixSession(const PosixSession&) = delete;
  PosixSession& operator=(const PosixSession&) = delete;

  // Why a closed standard descriptor could not be given the null device;
  // zero when all three are open. The program must then not run at all:
  // the descriptor's number could go to a data file.
  ErrorCode null_device_error() const { return null_device_error_; }

  std::optional<std::string> environment(const std::string& name) override;
  void hold_interrupts() override;
  void release_interrupts() override;
  void remove_when_stopped(const std::string& path) override;
  void end_by_signal(int signal) override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "vi"; }
  bool has_terminal() override;
  AnswerResult ask_terminal(const std::string& report, const std::string& question) override;
  std::unique_ptr<Terminal> full_screen_terminal() override { return open_full_screen_terminal(); }

 private:
  // Whether all of the text went out.
  bool write_all(int fd, std::string_view text) const;
  // Kept ignored in the editor.
  sigset_t ignored_at_start() const;
  void stop_removing_when_stopped();

  PosixCalls calls_;
  ErrorCode null_device_error_ = 0;
  // What this session ignores for its own sake and the program was not
  // started with ignored.
  sigset_t ignored_by_this_session_;
  sigset_t mask_before_hold_;
  bool holding_ = false;
  // The handlers of the stop signals from before a removal was armed.
  std::array<struct sigaction, 4> before_removal_{};
  bool removal_handlers_ = false;
};

}  // namespace ovrank
