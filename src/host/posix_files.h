// The file system on POSIX systems: file descriptors, stat, statvfs, flock,
// renameat2 and link, strerror.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "host/host.h"

namespace ovrank {

// The system calls whose rare answers no real file gives on demand: a write
// that moves no byte, a file system without the rename that never replaces
// or without the exchange of two names. The program runs on the system's
// own; a test hands in others.
struct PosixCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // Fails where anything stands under the new name; fails with EINVAL or
  // ENOSYS where the file system or the system has no such rename.
  int (*rename_no_replace)(const char* from, const char* to);
  // Swaps the two names in one step; fails with EINVAL, ENOSYS or ENOTSUP
  // where the file system or the system cannot.
  int (*rename_exchange)(const char* a, const char* b);

  static PosixCalls of_the_system();
};

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(const PosixCalls& calls = PosixCalls::of_the_system());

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
  char directory_separator() override { return '/'; }

 private:
  PosixCalls calls_;
};

}  // namespace ovrank
