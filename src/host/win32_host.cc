#include "host/win32_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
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

bool names_nothing(ErrorCode cause) {
  return cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND;
}

// The volume and the index that tell a file apart from every other one.
struct FileIdentity {
  ErrorCode error = 0;
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

FileIdentity identity_of(const std::string& path) {
  FileIdentity identity;
  // No access asked for, and the backup flag, so that a directory opens too.
  const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    identity.error = last_error();
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info)) {
    identity.volume = info.dwVolumeSerialNumber;
    identity.index_high = info.nFileIndexHigh;
    identity.index_low = info.nFileIndexLow;
  } else {
    identity.error = last_error();
  }
  ::CloseHandle(handle);
  return identity;
}

// The console calls its control handlers without any context of the
// program's, on a thread of their own; the hold is therefore kept for the
// whole process, as the console keeps its list of handlers. The event is
// set whenever no hold is on.
HANDLE interrupts_released = nullptr;

// Set by the handler when an event arrived during a hold.
std::atomic<bool> interrupt_waiting{false};

// Outside a hold the event goes on to the system's own handler, which ends
// the process at once. During a hold the handler only records it and waits:
// the program's own thread ends the process at the release, never this one
// while the files are being changed. The system waits as long as it lets a
// handler wait for its close, logoff and shutdown events.
BOOL WINAPI wait_while_held(DWORD) {
  if (::WaitForSingleObject(interrupts_released, 0) == WAIT_OBJECT_0) return FALSE;
  interrupt_waiting = true;
  ::WaitForSingleObject(interrupts_released, INFINITE);
  return TRUE;
}

// How long a lock file that its last holder just closed may still be on its
// way out, refusing every open.
constexpr int lock_retries = 5;
constexpr DWORD lock_retry_pause_ms = 20;

HANDLE open_lock_file(const std::string& path) {
  // Nobody else may open it while it is held; it goes when its handle does.
  return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The console, whatever the standard handles are; INVALID_HANDLE_VALUE when
// the process has none.
HANDLE open_console(const char* name, bool inheritable) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, inheritable ? TRUE : FALSE};
  return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &security, OPEN_EXISTING, 0, nullptr);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A console handle's modes from before the editor, put back once it has
// ended: an editor that leaves line input or echo off would otherwise keep
// the question from ever getting its line.
class ConsoleModes {
 public:
  explicit ConsoleModes(HANDLE console)
      : console_(console), saved_(console_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(console_, &mode_)) {}
  ~ConsoleModes() {
    if (saved_) ::SetConsoleMode(console_, mode_);
  }
  ConsoleModes(const ConsoleModes&) = delete;
  ConsoleModes& operator=(const ConsoleModes&) = delete;

 private:
  HANDLE console_;
  DWORD mode_ = 0;
  bool saved_;
};

// cmd.exe from the system directory, never one that lies in the current
// directory.
std::string command_interpreter() {
  char directory[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return std::string(directory, length) + "\\cmd.exe";
}

// A value that names a file as a whole ("C:\Program Files\Ed\ed.exe") is
// quoted as one word; any other value is a command for cmd.exe as it
// stands. The file follows as an argument of its own, in quotes.
// Swapped, as in run_editor, the list would be run as the editor.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::string editor_command_line(const std::string& command, const std::string& file) {
  const DWORD attributes = ::GetFileAttributesA(command.c_str());
  const bool whole_path = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const std::string program = whole_path ? "\"" + command + "\"" : command;
  // With /s, cmd.exe takes off the outer pair of quotes and runs the rest.
  return "cmd.exe /d /s /c \"" + program + " \"" + file + "\"\"";
}

ProgramResult wait_for(HANDLE process) {
  // Ctrl+C typed meanwhile is for the editor alone.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  const DWORD waited = ::WaitForSingleObject(process, INFINITE);
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code))
    return {ProgramResult::Outcome::not_started, 0, last_error()};
  return {ProgramResult::Outcome::exited, static_cast<int>(code), 0};
}

}  // namespace

// Windows finds variables without regard to letter case; the program wants
// the first one of exactly this name, so it reads the environment itself.
std::optional<std::string> Win32Session::environment(const std::string& name) {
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

FileStatus Win32FileSystem::file_status(const std::string& path) {
  FileStatus result;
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

PresenceResult Win32FileSystem::presence(const std::string& path) {
  if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {Presence::present, 0};
  const ErrorCode cause = last_error();
  if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND) return {Presence::absent, 0};
  return {Presence::unknown, cause};
}

Status Win32FileSystem::remove_file(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) return {last_error()};
  return {};
}

// A deleted file keeps its name while any handle to it is open (this
// program's own, when the leftover is a hard link to the database), and no
// new file can take the name meanwhile. Renamed aside first, the leftover
// gives up its name at once; one that cannot be deleted is put back.
Status Win32FileSystem::remove_leftover(const std::string& path) {
  const std::string aside = path + "." + std::to_string(::GetCurrentProcessId()) + ".DEL";
  if (!::MoveFileExA(path.c_str(), aside.c_str(), 0)) {
    const ErrorCode cause = last_error();
    if (names_nothing(cause)) return {};
    return {cause};
  }
  if (!::DeleteFileA(aside.c_str())) {
    const ErrorCode cause = last_error();
    ::MoveFileExA(aside.c_str(), path.c_str(), 0);
    return {cause};
  }
  return {};
}

SameFileResult Win32FileSystem::same_file(const std::string& a, const std::string& b) {
  const FileIdentity first = identity_of(a);
  const FileIdentity second = first.error ? first : identity_of(b);
  if (second.error) return {false, names_nothing(second.error) ? 0 : second.error};
  return {first.volume == second.volume && first.index_high == second.index_high &&
              first.index_low == second.index_low,
          0};
}

// Without MOVEFILE_REPLACE_EXISTING an existing file under the new name makes
// the move fail.
Status Win32FileSystem::rename_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {last_error()};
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

void Win32Session::hold_interrupts() {
  if (holding_) return;
  holding_ = true;
  if (!interrupts_released) {
    interrupts_released = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (interrupts_released) ::SetConsoleCtrlHandler(wait_while_held, TRUE);
  } else {
    ::ResetEvent(interrupts_released);
  }
}

// An event that waited ends the process from its own thread once the event
// is set, so what the console was given is written out first.
void Win32Session::release_interrupts() {
  if (!holding_) return;
  holding_ = false;
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends the process as the system's handler would have for Ctrl+C.
  if (interrupt_waiting) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  if (interrupts_released) ::SetEvent(interrupts_released);
}

// Windows has no call that exchanges two names.
ExchangeResult Win32FileSystem::exchange_files(const std::string&, const std::string&) {
  return {ExchangeResult::Outcome::unsupported, 0};
}

Status Win32FileSystem::make_link(const std::string& existing, const std::string& new_name) {
  if (!::CreateHardLinkA(new_name.c_str(), existing.c_str(), nullptr)) return {last_error()};
  return {};
}

Status Win32FileSystem::replace_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {last_error()};
  return {};
}

// Swapped, the list would be run as the editor: every test of the edit
// under wine fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProgramResult Win32Session::run_editor(const std::string& command, const std::string& file) {
  std::fflush(stdout);
  std::fflush(stderr);
  const Handle input(open_console("CONIN$", true));
  const Handle output(open_console("CONOUT$", true));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (input.valid() && output.valid()) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  const std::string interpreter = command_interpreter();
  std::string line = editor_command_line(command, file);
  const ConsoleModes input_modes(input.get());
  const ConsoleModes output_modes(output.get());
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
    return {ProgramResult::Outcome::not_started, 0, last_error()};
  ::CloseHandle(process.hThread);
  const ProgramResult result = wait_for(process.hProcess);
  ::CloseHandle(process.hProcess);
  return result;
}

// The console input that the question reads; a process without a console
// cannot open it.
bool Win32Session::has_terminal() {
  const Handle input(open_console("CONIN$", false));
  DWORD mode = 0;
  return input.valid() && ::GetConsoleMode(input.get(), &mode);
}

AnswerResult Win32Session::ask_terminal(const std::string& question) {
  std::fflush(stdout);
  std::fflush(stderr);
  const Handle input(open_console("CONIN$", false));
  const Handle output(open_console("CONOUT$", false));
  DWORD mode = 0;
  if (!input.valid() || !output.valid() || !::GetConsoleMode(input.get(), &mode))
    return {AnswerResult::Kind::no_terminal, ""};
  DWORD written = 0;
  ::WriteFile(output.get(), question.data(), static_cast<DWORD>(question.size()), &written, nullptr);
  AnswerResult answer{AnswerResult::Kind::end_of_input, ""};
  char c = 0;
  DWORD got = 0;
  // Ctrl+Z at the start of a line is the console's end of input.
  while (::ReadFile(input.get(), &c, 1, &got, nullptr) && got == 1 && c != '\x1a') {
    if (c == '\n') {
      answer.kind = AnswerResult::Kind::line;
      break;
    }
    if (c != '\r' && answer.line.size() < 80) answer.line += c;
  }
  if (answer.kind == AnswerResult::Kind::end_of_input) {
    answer.line.clear();
    ::WriteFile(output.get(), "\r\n", 2, &written, nullptr);
  }
  return answer;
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
