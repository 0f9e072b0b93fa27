#include "host/win32_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/drive_number.h"

namespace ovrank {

namespace {

// The cause of the failure that a call just reported; never zero, so that a
// failure cannot pass for success.
ErrorCode last_error() {
  const DWORD code = ::GetLastError();
  return code != 0 ? static_cast<ErrorCode>(code) : static_cast<ErrorCode>(ERROR_GEN_FAILURE);
}

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t largest_transfer = 1u << 30;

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

  Status write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const DWORD wanted = static_cast<DWORD>(std::min(size, largest_transfer));
      DWORD put = 0;
      if (!::WriteFile(handle_, data, wanted, &put, nullptr)) return {last_error()};
      if (put == 0) return {ERROR_WRITE_FAULT};
      data += put;
      size -= put;
    }
    return {};
  }

  Status skip(std::int64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(handle_, distance, nullptr, FILE_CURRENT)) return {last_error()};
    return {};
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

 private:
  HANDLE handle_;
};

bool has_wildcard(const std::string& path) {
  return path.find_first_of("?*") != std::string::npos;
}

}  // namespace

Win32Host::~Win32Host() {
  std::fflush(stdout);
  std::fflush(stderr);
}

// Windows finds variables without regard to letter case; the program wants
// the first one of exactly this name, so it reads the environment itself.
std::optional<std::string> Win32Host::environment(const std::string& name) {
  char* const block = ::GetEnvironmentStringsA();
  if (!block) return std::nullopt;
  std::optional<std::string> value;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    // A name may begin with "=" (the current directory of each drive is kept
    // as "=C:=C:\TRACK"), so the value starts at the first "=" after that.
    const char* const equals = std::strchr(entry + 1, '=');
    if (!equals) continue;
    if (name.compare(0, std::string::npos, entry, static_cast<std::size_t>(equals - entry)) == 0) {
      value = std::string(equals + 1);
      break;
    }
  }
  ::FreeEnvironmentStringsA(block);
  return value;
}

FileStatus Win32Host::file_status(const std::string& path) {
  FileStatus result;
  if (has_wildcard(path)) {
    result.error = ERROR_INVALID_NAME;
    return result;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    result.error = last_error();
    return result;
  }
  result.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!result.is_directory)
    result.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return result;
}

PresenceResult Win32Host::presence(const std::string& path) {
  if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {Presence::present, 0};
  const ErrorCode cause = last_error();
  if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND) return {Presence::absent, 0};
  return {Presence::unknown, cause};
}

Status Win32Host::remove_file(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) return {last_error()};
  return {};
}

// Without MOVEFILE_REPLACE_EXISTING an existing file under the new name makes
// the move fail.
Status Win32Host::rename_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {last_error()};
  return {};
}

SpaceResult Win32Host::free_space(const std::string& directory_prefix) {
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
Status Win32Host::sync_directory(const std::string&) { return {}; }

OpenResult Win32Host::open(const std::string& path, OpenMode mode) {
  // Others may read, write, rename or delete the file while it is open, as
  // on POSIX systems.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const bool reading = mode == OpenMode::read;
  const HANDLE handle =
      ::CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, share, nullptr,
                    reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, last_error()};
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return {nullptr, ERROR_ACCESS_DENIED};
  }
  return {std::make_unique<Win32File>(handle), 0};
}

bool Win32Host::obtain_memory(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The C runtime keeps the standard output and the standard error stream in
// text mode, which writes each "\n" as CR LF.
void Win32Host::write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Win32Host::write_err(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// The system's message text, without the line end it comes with.
std::string Win32Host::describe(ErrorCode error) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    --length;
  if (length == 0) return "Unknown error " + std::to_string(static_cast<unsigned long>(error));
  return std::string(text, length);
}

ErrorCode Win32Host::input_output_error() { return ERROR_READ_FAULT; }

}  // namespace ovrank
