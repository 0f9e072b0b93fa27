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
  void hold_interrupts() override;
  void release_interrupts() override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "notepad"; }
  bool has_terminal() override;
  AnswerResult ask_terminal(const std::string& question) override;
  std::unique_ptr<Terminal> full_screen_terminal() override { return open_full_screen_terminal(); }

 private:
  bool holding_ = false;
};

}  // namespace ovrank
