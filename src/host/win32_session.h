// The session on Windows: the console through the C runtime, the console's
// control handlers, cmd.exe for the editor, and the console in its
// virtual-terminal mode for the arranger.
#pragma once

#include "host/console_session.h"
#include "host/win32_terminal.h"

namespace ovrank {

class Win32Session : public ConsoleSession {
 public:
  std::optional<std::string> environment(const std::string& name) override;
  // All three standard handles need nothing done to them.
  ErrorCode null_device_error() const { return 0; }
  void hold_interrupts() override;
  void release_interrupts() override;
  void remove_when_stopped(const std::string& path) override;
  void end_by_signal(int signal) override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "notepad"; }
  bool has_terminal() override;
  AnswerResult ask_terminal(const std::string& report, const std::string& question) override;
  std::unique_ptr<Terminal> full_screen_terminal() override { return open_full_screen_terminal(); }
};

}  // namespace ovrank
