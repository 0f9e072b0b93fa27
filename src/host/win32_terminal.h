// The terminal on Windows: the console in its virtual-terminal mode for
// input and output, so that keys come as the same VT sequences as on any
// other terminal and the screen takes the same ones. That mode needs
// Windows 10 version 1809 or later; an older console refuses it, and the
// raw mode then fails. A new window size comes as an event of the console's
// input, and Ctrl-Break or a closing console as a request to stop. The
// console's virtual-terminal input passes the brackets of a paste through
// as they come; there is no job control, so Ctrl-Z is a key like any other.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>

#include "host/terminal.h"

namespace ovrank {

// The two handles of a console, "CONIN$" and "CONOUT$".
struct ConsoleHandles {
  HANDLE input;
  HANDLE output;
};

class Win32Terminal : public Terminal {
 public:
  // Takes over both handles and closes them at the end.
  Win32Terminal(ConsoleHandles console, bool colour);
  ~Win32Terminal() override;
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  int enter_raw_mode() override;
  void leave_raw_mode() override;
  TerminalInput read(int timeout_ms) override;
  TerminalSize size() override;
  int write(std::string_view bytes) override;
  bool shows_colour() override { return colour_; }

 private:
  TerminalInput take_events();

  HANDLE input_;
  HANDLE output_;
  bool colour_;
  bool raw_ = false;
  bool resize_pending_ = false;
  DWORD saved_input_mode_ = 0;
  DWORD saved_output_mode_ = 0;
};

// The console of this process, whatever its standard handles are: null
// when it has none. It shows colour unless the environment says otherwise.
std::unique_ptr<Terminal> open_full_screen_terminal();

}  // namespace ovrank
