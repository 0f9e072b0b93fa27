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

  FileStatus status(const std::string& path, Links links) override;
  Status remove(const std::string& path, IfMissing if_missing) override;
  Status rename(const std::string& from, const std::string& to, Replace replace) override;
  Status link(const std::string& existing, const std::string& new_name) override;
  ExchangeResult exchange(const std::string& a, const std::string& b) override;
  SpaceResult free_space(const std::string& directory_prefix) override;
  Status sync_directory(const std::string& directory_prefix) override;
  OpenResult open(const std::string& path, OpenMode mode) override;
  LockResult lock_directory(const std::string& directory_prefix) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return '/'; }

 private:
  Status rename_without_replacing(const std::string& from, const std::string& to);

  PosixCalls calls_;
};

}  // namespace ovrank
