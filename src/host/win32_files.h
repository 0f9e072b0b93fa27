// The file system on Windows: file handles, file attributes, the free space
// of a drive by its letter, a lock file, and the system's own message texts.
// Its errors are the system error codes that GetLastError gives.
#pragma once

#include "host/host.h"

namespace ovrank {

class Win32FileSystem : public FileSystem {
 public:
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
  char directory_separator() override { return '\\'; }
};

}  // namespace ovrank
