#include "host/win32_files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "host/drive_number.h"
#include "host/win32_error.h"

namespace ovrank {

namespace {

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t largest_transfer = 1u << 30;

bool names_nothing(ErrorCode cause) {
  return cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND;
}

FileStatus failed_status(ErrorCode cause) {
  FileStatus result;
  if (!names_nothing(cause)) result.error = cause;
  return result;
}

// What an open handle says of its file: the kind, the size and the volume
// and index that tell it from every other file.
FileStatus status_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return failed_status(last_error());
  FileStatus result;
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  result.kind = directory ? FileStatus::Kind::directory : FileStatus::Kind::file;
  if (!directory) result.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  result.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return result;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const DWORD wanted = static_cast<DWORD>(std::min(size - done, largest_transfer));
      DWORD got = 0;
      if (!::ReadFile(handle_, data + done, wanted, &got, nullptr)) return {done, last_error()};
      if (got == 0) break;
      done += got;
    }
    return {done, 0};
  }

  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const DWORD wanted = static_cast<DWORD>(std::min(size - done, largest_transfer));
      DWORD put = 0;
      if (!::WriteFile(handle_, data + done, wanted, &put, nullptr)) return {done, last_error()};
      if (put == 0) return {done, ERROR_WRITE_FAULT};
      done += put;
    }
    return {done, 0};
  }

  Status sync() override {
    if (!::FlushFileBuffers(handle_)) return {last_error()};
    return {};
  }

  Status close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return {last_error()};
    return {};
  }

  // A new file takes the permissions the directory gives it.
  Status give_permissions(const Permissions&) override { return {}; }

  FileStatus status() override { return status_of_handle(handle_); }

 private:
  HANDLE handle_;
};

class Win32DirectoryLock : public DirectoryLock {
 public:
  explicit Win32DirectoryLock(HANDLE handle) : handle_(handle) {}
  ~Win32DirectoryLock() override { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

// How long a lock file that its last holder just closed may still be on its
// way out, refusing every open.
constexpr int lock_retries = 5;
constexpr DWORD lock_retry_pause_ms = 20;

HANDLE open_lock_file(const std::string& path) {
  // Nobody else may open it while it is held; it goes when its handle does.
  return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}


}  // namespace

// No access asked for, and the backup flag, so that a directory opens too
// and a file that others hold open is no obstacle.
FileStatus Win32FileSystem::status(const std::string& path, Links links) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed_status(last_error());
  const FileStatus result = status_of_handle(handle);
  ::CloseHandle(handle);
  return result;
}

// A deleted file keeps its name while any handle to it is open (this
// program's own, when the file is a hard link to the database), and no new
// file can take the name meanwhile. Renamed aside first, the file gives up
// its name at once; one that cannot be deleted is put back.
Status Win32FileSystem::remove(const std::string& path, IfMissing if_missing) {
  const std::string aside = path + "." + std::to_string(::GetCurrentProcessId()) + ".DEL";
  if (!::MoveFileExA(path.c_str(), aside.c_str(), 0)) {
    const ErrorCode cause = last_error();
    if (names_nothing(cause) && if_missing == IfMissing::ok) return {};
    return {cause};
  }
  if (!::DeleteFileA(aside.c_str())) {
    const ErrorCode cause = last_error();
    ::MoveFileExA(aside.c_str(), path.c_str(), 0);
    return {cause};
  }
  return {};
}

// Without MOVEFILE_REPLACE_EXISTING an existing file under the new name makes
// the move fail.
Status Win32FileSystem::rename(const std::string& from, const std::string& to, Replace replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == Replace::allowed ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExA(from.c_str(), to.c_str(), flags)) return {last_error()};
  return {};
}

SpaceResult Win32FileSystem::free_space(const std::string& directory_prefix) {
  const int number = drive_number(directory_prefix);
  if (!names_a_drive(number)) return {ERROR_INVALID_DRIVE, 0};
  // Drive 0 is the current drive, which the system takes for a null root.
  const char root[] = {static_cast<char>('A' + number - 1), ':', '\\', '\0'};
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExA(number == 0 ? nullptr : root, &available, nullptr, nullptr))
    return {last_error(), 0};
  return {0, static_cast<std::uint64_t>(available.QuadPart)};
}

// Windows has no call that flushes a directory; the rename itself is made
// with MOVEFILE_WRITE_THROUGH.
Status Win32FileSystem::sync_directory(const std::string&) { return {}; }

OpenResult Win32FileSystem::open(const std::string& path, OpenMode mode) {
  // Others may read, write, rename or delete the file while it is open, as
  // on POSIX systems.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const bool reading = mode == OpenMode::read;
  const DWORD disposition =
      reading ? OPEN_EXISTING : mode == OpenMode::create_new ? CREATE_NEW : CREATE_ALWAYS;
  // A new file is never made through a link that stands under its name.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == OpenMode::create_new ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = ::CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, share,
                                      nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, last_error()};
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return {nullptr, ERROR_ACCESS_DENIED};
  }
  return {std::make_unique<Win32File>(handle), 0};
}

LockResult Win32FileSystem::lock_directory(const std::string& directory_prefix) {
  const std::string path = directory_prefix + "OVORB.LCK";
  HANDLE handle = open_lock_file(path);
  for (int retry = 0; handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED &&
                      retry < lock_retries;
       ++retry) {
    ::Sleep(lock_retry_pause_ms);
    handle = open_lock_file(path);
  }
  if (handle != INVALID_HANDLE_VALUE)
    return {LockOutcome::held, std::make_unique<Win32DirectoryLock>(handle), 0};
  const ErrorCode cause = last_error();
  if (cause == ERROR_SHARING_VIOLATION) return {LockOutcome::busy, nullptr, 0};
  return {LockOutcome::unavailable, nullptr, cause};
}

// Windows has no call that exchanges two names.
ExchangeResult Win32FileSystem::exchange(const std::string&, const std::string&) {
  return {ExchangeResult::Outcome::unsupported, 0};
}

Status Win32FileSystem::link(const std::string& existing, const std::string& new_name) {
  if (!::CreateHardLinkA(new_name.c_str(), existing.c_str(), nullptr)) return {last_error()};
  return {};
}

// The system's message text, without the line end it comes with.
std::string Win32FileSystem::describe(ErrorCode error) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    --length;
  if (length == 0) return "Unknown error " + std::to_string(static_cast<unsigned long>(error));
  return std::string(text, length);
}

ErrorCode Win32FileSystem::input_output_error() { return ERROR_READ_FAULT; }

}  // namespace ovrank
