#include "host/win32_terminal.h"

#include <array>
#include <cstdlib>
#include <string>

namespace ovrank {

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console calls its control handler on a thread of its own, with no
// context; the handler sets this event, which the reader waits for beside
// the console's input. It exists only while a terminal is raw.
HANDLE stop_event = nullptr;
DWORD stop_signal = 0;

BOOL WINAPI note_stop(DWORD event) {
  stop_signal = event;
  ::SetEvent(stop_event);
  return TRUE;
}

int last_error() {
  const DWORD code = ::GetLastError();
  return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
}

HANDLE open_console(const char* name) {
  return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A key's character as the bytes of the console's input code page.
std::string bytes_of(WCHAR character) {
  if (character < 0x80) return std::string(1, static_cast<char>(character));
  std::array<char, 8> bytes{};
  const int count = ::WideCharToMultiByte(::GetConsoleCP(), 0, &character, 1, bytes.data(),
                                          static_cast<int>(bytes.size()), nullptr, nullptr);
  return count > 0 ? std::string(bytes.data(), static_cast<std::size_t>(count)) : "?";
}

void add_key(const KEY_EVENT_RECORD& key, std::string& bytes) {
  if (!key.bKeyDown || key.uChar.UnicodeChar == 0) return;
  const std::string character = bytes_of(key.uChar.UnicodeChar);
  for (WORD i = 0; i < key.wRepeatCount; ++i) bytes += character;
}

}  // namespace

Win32Terminal::Win32Terminal(ConsoleHandles console, bool colour)
    : input_(console.input), output_(console.output), colour_(colour) {}

Win32Terminal::~Win32Terminal() {
  leave_raw_mode();
  ::CloseHandle(input_);
  ::CloseHandle(output_);
}

// Keys as VT sequences, Ctrl-C among them, with no echo and no line
// editing; the output takes VT sequences.
int Win32Terminal::enter_raw_mode() {
  if (raw_) return 0;
  if (stop_event != nullptr) return ERROR_BUSY;
  if (!::GetConsoleMode(input_, &saved_input_mode_) || !::GetConsoleMode(output_, &saved_output_mode_))
    return last_error();
  stop_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stop_event == nullptr) return last_error();
  const DWORD output_mode = saved_output_mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!::SetConsoleMode(input_, ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT) ||
      !::SetConsoleMode(output_, output_mode)) {
    const int error = last_error();
    raw_ = true;
    leave_raw_mode();
    return error;
  }
  ::SetConsoleCtrlHandler(note_stop, TRUE);
  raw_ = true;
  return 0;
}

void Win32Terminal::leave_raw_mode() {
  if (!raw_) return;
  raw_ = false;
  ::SetConsoleMode(input_, saved_input_mode_);
  ::SetConsoleMode(output_, saved_output_mode_);
  ::SetConsoleCtrlHandler(note_stop, FALSE);
  ::CloseHandle(stop_event);
  stop_event = nullptr;
}

TerminalInput Win32Terminal::read(int timeout_ms) {
  if (resize_pending_) {
    resize_pending_ = false;
    return {TerminalInput::Kind::resized, "", 0, 0};
  }
  const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  for (;;) {
    const std::array<HANDLE, 2> handles{input_, stop_event};
    const DWORD count = raw_ ? 2 : 1;
    const DWORD woke = ::WaitForMultipleObjects(count, handles.data(), FALSE, wait);
    if (woke == WAIT_TIMEOUT) return {TerminalInput::Kind::timed_out, "", 0, 0};
    if (woke == WAIT_OBJECT_0 + 1) {
      ::ResetEvent(stop_event);
      return {TerminalInput::Kind::stopped, "", static_cast<int>(stop_signal), 0};
    }
    if (woke != WAIT_OBJECT_0) return {TerminalInput::Kind::closed, "", 0, last_error()};
    TerminalInput input = take_events();
    if (input.kind != TerminalInput::Kind::timed_out) return input;
  }
}

// The keys and size changes that wait in the console's input; timed_out
// when there were only others, such as keys let go or the focus.
TerminalInput Win32Terminal::take_events() {
  std::array<INPUT_RECORD, 64> records{};
  DWORD got = 0;
  if (!::ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got))
    return {TerminalInput::Kind::closed, "", 0, last_error()};
  TerminalInput input{TerminalInput::Kind::timed_out, "", 0, 0};
  bool resized = false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType == KEY_EVENT) add_key(records[i].Event.KeyEvent, input.bytes);
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
  }
  // Keys that came with a new size go first; the next read tells the size.
  if (!input.bytes.empty()) {
    input.kind = TerminalInput::Kind::bytes;
    resize_pending_ = resized;
  } else if (resized) {
    input.kind = TerminalInput::Kind::resized;
  }
  return input;
}

TerminalSize Win32Terminal::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

int Win32Terminal::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const auto wanted = static_cast<DWORD>(bytes.size() - done);
    if (!::WriteFile(output_, bytes.data() + done, wanted, &put, nullptr)) return last_error();
    if (put == 0) return ERROR_WRITE_FAULT;
    done += put;
  }
  return 0;
}

std::unique_ptr<Terminal> open_full_screen_terminal() {
  const HANDLE input = open_console("CONIN$");
  const HANDLE output = open_console("CONOUT$");
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(input, &mode)) {
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
    return nullptr;
  }
  const bool colour = colour_wanted(std::getenv("NO_COLOR"), std::getenv("TERM"));
  return std::make_unique<Win32Terminal>(ConsoleHandles{input, output}, colour);
}

}  // namespace ovrank
