// The arranger: the list on the screen, arranged key by key, with what the
// list would make of the database shown after every change. It runs until
// the user is done (Enter) or quits, and puts the terminal back on every way
// out: the main screen, the text cursor, the modes, exceptions included.
//
// q and Esc quit; when the names differ from those at the start, they first
// ask "Discard your changes? [y/N]". Ctrl-C quits at once from anywhere,
// without asking: it is the key typed to get out, and quitting changes
// nothing, so there is nothing to lose by it.
#pragma once

#include <string>
#include <vector>

#include "arrange/outcome.h"
#include "host/terminal.h"

namespace ovrank {

struct ArrangeResult {
  enum class Kind {
    done,     // Enter: names holds the list as arranged
    quit,     // q or Esc (answered y), or Ctrl-C
    // A signal asked the program to stop (SIGINT, SIGTERM, SIGHUP or
    // SIGQUIT sent from outside; on Windows, Ctrl-Break or the console
    // closing). The terminal is back as it was and the signal's own handler
    // is back in place, so the caller ends the run as that signal would, for
    // instance by raising it again once the list is dealt with.
    stopped,
    failed,   // the terminal went away or failed
  } kind = Kind::failed;
  std::vector<std::string> names;
  int signal = 0;  // when stopped
  int error = 0;   // when failed: the host's cause, zero when the terminal just closed
};

// slot_count is the number of satellites the database holds; forecast gives
// the outcome of a list of names, and is asked again after every change.
ArrangeResult arrange(Terminal& terminal, const std::vector<std::string>& names, int slot_count,
                      const Forecaster& forecast);

}  // namespace ovrank
