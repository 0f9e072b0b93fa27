#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "host/console_host.h"

namespace ovrank {

// The system calls whose rare answers no real file gives on demand: a write
// that moves no byte, a file system without the rename that never replaces.
// The program runs on the system's own; a test hands in others.
struct PosixCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // Fails where anything stands under the new name; fails with EINVAL or
  // ENOSYS where the file system or the system has no such rename.
  int (*rename_no_replace)(const char* from, const char* to);

  static PosixCalls of_the_system();
};

// Whether the shell can hand its process over to the program that the
// command starts: words only, the first one naming a program.
bool is_plain_shell_command(const std::string& command);

// The host on POSIX systems: file descriptors, stat, statvfs, flock,
// sigprocmask, strerror.
class PosixHost : public ConsoleHost {
 public:
  // Before anything else: the standard descriptors that are closed are
  // opened on the null device, a reader of the console that goes away
  // only makes console writes fail, and a file-size limit shows as a failed
  // write, not a killed process. The signals ignored from the start are
  // noted first, for the editor.
  explicit PosixHost(const PosixCalls& calls = PosixCalls::of_the_system());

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
  std::string default_editor() override { return "vi"; }
  bool has_terminal() override;
  AnswerResult ask_terminal(const std::string& question) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return '/'; }

 private:
  void fill_closed_standard_descriptors();

  PosixCalls calls_;
  // Kept ignored in the editor; taken before this host ignores any signal
  // itself.
  sigset_t ignored_at_start_;
  sigset_t mask_before_hold_;
  bool holding_ = false;
};

}  // namespace ovrank
