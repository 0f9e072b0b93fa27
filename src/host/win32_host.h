#pragma once

#include "host/console_host.h"

namespace ovrank {

// The host on Windows: file handles, file attributes, the free space of a
// drive by its letter, a lock file, the console's control handlers, and the
// system's own message texts. Errors are the system error codes that
// GetLastError gives.
class Win32Host : public ConsoleHost {
 public:
  Win32Host() = default;

  std::optional<std::string> environment(const std::string& name) override;
  FileStatus file_status(const std::string& path) override;
  PresenceResult presence(const std::string& path) override;
  Status remove_file(const std::string& path) override;
  Status remove_leftover(const std::string& path) override;
  SameFileResult same_file(const std::string& a, const std::string& b) override;
  Status rename_file(const std::string& from, const std::string& to) override;
  SpaceResult free_space(const std::string& directory_prefix) override;
  Status sync_directory(const std::string& directory_prefix) override;
  OpenResult open(const std::string& path, OpenMode mode) override;
  LockResult lock_directory(const std::string& directory_prefix) override;
  void hold_interrupts() override;
  void release_interrupts() override;
  ExchangeResult exchange_files(const std::string& a, const std::string& b) override;
  Status make_link(const std::string& existing, const std::string& new_name) override;
  Status replace_file(const std::string& from, const std::string& to) override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "notepad"; }
  bool has_terminal() override;
  AnswerResult ask_terminal(const std::string& question) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return '\\'; }

 private:
  bool holding_ = false;
};

}  // namespace ovrank
