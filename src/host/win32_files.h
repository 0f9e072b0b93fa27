// The file system on Windows: file handles, file attributes, the free space
// of a drive by its letter, a lock file, and the system's own message texts.
// Its errors are the system error codes that GetLastError gives.
#pragma once

#include "host/host.h"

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

}  // namespace ovrank
