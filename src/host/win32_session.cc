#include "host/win32_session.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/win32_error.h"

namespace ovrank {

namespace {

// The console calls its control handlers without any context of the
// program's, on a thread of their own; what the handler needs is kept for
// the whole process, as the console keeps its list of handlers.

std::atomic<bool> holding{false};
// An event that came during a hold, or while the editor ran.
std::atomic<bool> interrupt_waiting{false};
std::atomic<bool> editor_running{false};
// Set by every event that reaches the handler, for a question whose read
// the event ended before the handler ran.
HANDLE console_event_came = nullptr;

// The file that a stop removes, written only while no handler may read it.
char path_removed_when_stopped[MAX_PATH];
std::atomic<bool> removal_armed{false};

void remove_armed_file() {
  if (removal_armed.exchange(false)) ::DeleteFileA(path_removed_when_stopped);
}

// Ends the process as the system's own handler does for each of the
// console's events, the armed file removed first. Nothing more is written.
[[noreturn]] void end_as_stopped() {
  remove_armed_file();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Ctrl+Break typed while the editor runs is the editor's first; the
// program looks for it once the editor has ended.
bool waits_for_the_editor(DWORD event) { return editor_running && event == CTRL_BREAK_EVENT; }

// Ctrl+C typed while the editor runs is the editor's alone. During a hold
// the handler records the event and waits for ever: the release, on the
// program's own thread, ends the process once the files are consistent,
// never this thread while they are being changed. The system waits as long
// as it lets a handler wait for its close, logoff and shutdown events; a
// console that closes while the editor runs allows only seconds, so the
// file goes at once. The hold and the editor are looked at again after the
// record: one that ended just before it never saw it, and the event then
// takes effect here, as it would have without them. Otherwise the handler
// ends the process itself, as the system's own handler would have, once
// the file is gone.
BOOL WINAPI on_console_event(DWORD event) {
  ::SetEvent(console_event_came);
  if (editor_running && event == CTRL_C_EVENT) return TRUE;
  if (holding || waits_for_the_editor(event)) {
    interrupt_waiting = true;
    if (holding) ::Sleep(INFINITE);
    if (waits_for_the_editor(event)) return TRUE;
  }
  end_as_stopped();
}

void handle_console_events() {
  static bool handling = false;
  if (handling) return;
  if (!console_event_came) console_event_came = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  handling = console_event_came && ::SetConsoleCtrlHandler(on_console_event, TRUE);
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

// The text with each "\n" written as CR LF, as the C runtime's text mode
// writes standard output.
// Whether the console took all of it.
bool write_console(HANDLE console, const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  DWORD written = 0;
  return ::WriteFile(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
         written == lines.size();
}

// Whether standard output is the console itself, not a pipe or a file.
bool output_is_console() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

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

// The keys typed meanwhile are the editor's first: the console's handler
// knows them by this flag.
ProgramResult wait_for(HANDLE process) {
  editor_running = true;
  const DWORD waited = ::WaitForSingleObject(process, INFINITE);
  editor_running = false;
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code))
    return {ProgramResult::Outcome::not_started, 0, last_error()};
  return {ProgramResult::Outcome::exited, static_cast<int>(code), 0};
}

// Ctrl+C typed at the question ends the read with nothing, and its event
// reaches the handler on a thread of its own, maybe only later: the program
// waits for it rather than take the read for the end of input, which would
// write "no" before the handler ends the process.
bool typed_a_stop() {
  return ::GetLastError() == ERROR_OPERATION_ABORTED && console_event_came &&
         ::WaitForSingleObject(console_event_came, 1000) == WAIT_OBJECT_0;
}

// One line from the console, whole reads at a time: a console in line mode
// hands over a line once Enter ends it, and echoes the Enter. Ctrl+Z is the
// console's end of input.
// Swapped, the answer would be read from the screen: the wine cases of
// the question fail at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
AnswerResult read_answer(HANDLE input, HANDLE output) {
  AnswerResult answer{AnswerResult::Kind::end_of_input, ""};
  char chunk[256];
  DWORD got = 0;
  for (;;) {
    ::SetLastError(0);
    const bool read = ::ReadFile(input, chunk, sizeof chunk, &got, nullptr);
    if (!read || got == 0) {
      if (typed_a_stop()) end_as_stopped();
      // A console that cannot be read is no terminal to ask on.
      if (!read) return {AnswerResult::Kind::no_terminal, ""};
      // No Enter came, so the cursor is still after the question.
      write_console(output, "\n");
      break;
    }
    for (DWORD i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\x1a') return {AnswerResult::Kind::end_of_input, ""};
      if (c == '\n') {
        answer.kind = AnswerResult::Kind::line;
        return answer;
      }
      // A line longer than any answer is some other answer all the same.
      if (c != '\r' && answer.line.size() < 80) answer.line += c;
    }
  }
  answer.line.clear();
  return answer;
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
  handle_console_events();
  holding = true;
}

// An event that waited ends the process from the program's own thread, so
// what the console was given is written out first.
void Win32Session::release_interrupts() {
  if (!holding) return;
  holding = false;
  std::fflush(stdout);
  std::fflush(stderr);
  if (interrupt_waiting) end_as_stopped();
}

void Win32Session::remove_when_stopped(const std::string& path) {
  removal_armed = false;
  if (path.empty() || path.size() >= sizeof path_removed_when_stopped) return;
  handle_console_events();
  std::memcpy(path_removed_when_stopped, path.c_str(), path.size() + 1);
  removal_armed = true;
}

void Win32Session::end_by_signal(int) {
  std::fflush(stdout);
  std::fflush(stderr);
  end_as_stopped();
}

// Swapped, the list would be run as the editor: every test of the edit
// under wine fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProgramResult Win32Session::run_editor(const std::string& command, const std::string& file) {
  std::fflush(stdout);
  std::fflush(stderr);
  handle_console_events();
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
  if (interrupt_waiting.exchange(false)) end_as_stopped();
  return result;
}

// The console input that the question reads; a process without a console
// cannot open it.
bool Win32Session::has_terminal() {
  const Handle input(open_console("CONIN$", false));
  DWORD mode = 0;
  return input.valid() && ::GetConsoleMode(input.get(), &mode);
}

// Swapped, the question would stand where the report goes: the edit's
// tests of the question fail at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
AnswerResult Win32Session::ask_terminal(const std::string& report, const std::string& question) {
  std::fflush(stdout);
  std::fflush(stderr);
  const Handle input(open_console("CONIN$", false));
  const Handle output(open_console("CONOUT$", false));
  DWORD mode = 0;
  if (!input.valid() || !output.valid() || !::GetConsoleMode(input.get(), &mode))
    return {AnswerResult::Kind::no_terminal, ""};
  handle_console_events();
  ::ResetEvent(console_event_came);
  // A question that the console did not take whole is no question asked.
  if ((!output_is_console() && !write_console(output.get(), report)) ||
      !write_console(output.get(), question))
    return {AnswerResult::Kind::no_terminal, ""};
  return read_answer(input.get(), output.get());
}

}  // namespace ovrank
