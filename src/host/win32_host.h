// The two doors on Windows. The file system: file handles, file attributes,
// the free space of a drive by its letter, a lock file, and the system's own
// message texts; its errors are the system error codes that GetLastError
// gives. The session: the console through the C runtime, the console's
// control handlers, and cmd.exe for the editor.
#pragma once

#include "host/console_session.h"
#include "host/win32_terminal.h"

namespace ovrank {

class Win32FileSystem : public FileSystem {
 public:
  FileStatus file_status(const std::string& path) override;
  PresenceResult presence(const std::string& path) override;
  Status remove_file(const std::string& path) override;
  Status remove_leftover(const std::string& path) override;
  SameFileResult same_file(const std::string& a, const std::string& b) override;
  Status rename_file(const std::string& from, const std::string& to) override;
  Status replace_file(const std::string& from, const std::string& to) override;
  Status make_link(const std::string& existing, const std::string& new_name) override;
  ExchangeResult exchange_files(const std::string& a, const std::string& b) override;
  SpaceResult free_space(const std::string& directory_prefix) override;
  Status sync_directory(const std::string& directory_prefix) override;
  OpenResult open(const std::string& path, OpenMode mode) override;
  LockResult lock_directory(const std::string& directory_prefix) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return '\\'; }
};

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
