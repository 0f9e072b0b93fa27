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
    // A signal asked the job to stop for a while (SIGTSTP sent from
    // outside): the program may give the terminal back and stop_as_job.
    job_stop,
    // The program was continued after a stop: the terminal is raw again,
    // and what it shows is unknown.
    continued,
    closed,  // the terminal went away, or reading it failed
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

  // Whether what is drawn may be in colour. A terminal that does not say
  // gets none.
  virtual bool shows_colour() { return false; }
  // Whether stop_as_job can stop the program: not on a host without job
  // control, nor where the job's stop signal was ignored when the program
  // made the terminal raw, as a shell without job control leaves it.
  virtual bool can_stop_as_job() { return false; }
  // Gives the modes back and stops the program as a job, as Ctrl-Z does
  // in a shell; returns once the job is continued, with the terminal raw
  // again. Gives the host's cause of a failure, or zero.
  virtual int stop_as_job() { return 0; }
};

// Whether a terminal with these environment values (null where unset) is
// to show colour: not where NO_COLOR holds anything, nor on TERM=dumb.
// Swapped, the values would fail every case of the test.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
inline bool colour_wanted(const char* no_color, const char* term) {
  const bool no_colour = no_color != nullptr && *no_color != '\0';
  return !no_colour && (term == nullptr || std::string_view(term) != "dumb");
}

}  // namespace ovrank
