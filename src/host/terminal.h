// The terminal of a full-screen program: its modes, the keys typed on it,
// its size, and what is drawn on it. The program draws with VT sequences,
// which every terminal it runs on takes (a Windows console from Windows 10
// version 1809 on, in its virtual-terminal mode).
#pragma once

#include <string>
#include <string_view>

namespace ovrank {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// What came from the terminal while a program waited for it.
struct TerminalInput {
  enum class Kind {
    bytes,      // the bytes typed, as the terminal sends them
    timed_out,  // nothing came within the wait
    resized,    // the window changed its size
    stopped,    // a signal asked the program to stop; the terminal is still raw
    closed,     // the terminal went away, or reading it failed
  } kind = Kind::closed;
  std::string bytes;
  int signal = 0;  // when stopped: the signal's number (on Windows, the console's control event)
  int error = 0;   // when closed by a failure: the host's cause
};

class Terminal {
 public:
  // Waiting without end, for read.
  static constexpr int no_timeout = -1;

  virtual ~Terminal() = default;
  // Keys arrive one by one as they are typed, unechoed, Ctrl-C among them
  // (the byte 3) rather than as a signal; what is written goes out as it
  // is. Gives the host's cause of a failure, or zero. Until the modes are
  // given back, the signals that ask a program to stop come as input.
  virtual int enter_raw_mode() = 0;
  // The modes the terminal had before; a terminal that is destroyed gives
  // them back itself.
  virtual void leave_raw_mode() = 0;
  // Waits up to timeout_ms milliseconds (no_timeout: for ever) for input.
  virtual TerminalInput read(int timeout_ms) = 0;
  virtual TerminalSize size() = 0;
  // Writes all the bytes; gives the host's cause of a failure, or zero.
  virtual int write(std::string_view bytes) = 0;
};

}  // namespace ovrank
