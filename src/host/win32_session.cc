#include "host/win32_session.h"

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

#include "host/win32_error.h"

namespace ovrank {

namespace {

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

}  // namespace ovrank
