#pragma once

#include "host/host.h"

namespace ovrank {

// The host on Windows: file handles, file attributes, the free space of a
// drive by its letter, a lock file, the console's control handlers, and the
// system's own message texts. Errors are the system error codes that
// GetLastError gives.
class Win32Host : public Host {
 public:
  Win32Host() = default;
  ~Win32Host() override;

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
  bool obtain_memory(std::vector<std::uint8_t>& buffer, std::size_t size) override;
  void hold_interrupts() override;
  void release_interrupts() override;
  ExchangeResult exchange_files(const std::string& a, const std::string& b) override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "notepad"; }
  AnswerResult ask_terminal(const std::string& question) override;
  void write_out(const std::string& text) override;
  void write_err(const std::string& text) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return '\\'; }
};

}  // namespace ovrank
