// The arranger: the list on the screen, arranged key by key, with what the
// list would make of the database shown after every change. It runs until
// the user is done (Enter) or quits, and puts the terminal back on every way
// out: the main screen, the text cursor, the modes, pastes as they were,
// plain colours, exceptions included. Ctrl-Z (or SIGTSTP) gives the terminal
// back while the job is stopped, and the arranger takes it again and draws
// everything when the job goes on.
//
// q, Esc and Ctrl-C quit; when the names differ from those at the start,
// they first ask "Discard your changes? [y/N]", where y or a second Ctrl-C
// quits.
#pragma once

#include <string>
#include <vector>

#include "arrange/key_table.h"
#include "arrange/outcome.h"
#include "host/terminal.h"

namespace ovrank {

struct ArrangeRequest {
  std::vector<std::string> names;            // the list's lines as read
  int satellites = 0;                        // the occupied slots of the database
  bool resumed = false;                      // the list was there before this run
  AfterEnter after_enter = AfterEnter::ask;  // for the help screen
};

struct ArrangeResult {
  enum class Kind {
    done,  // Enter: names holds the list as arranged
    quit,  // q, Esc or Ctrl-C, asked and answered where there were changes
    // A signal asked the program to stop (SIGINT, SIGTERM, SIGHUP or
    // SIGQUIT sent from outside; on Windows, Ctrl-Break or the console
    // closing). The terminal is back as it was and the signal's own handler
    // is back in place; the caller deals with the list and then ends the
    // process by that signal, its default action raised again.
    stopped,
    failed,  // the terminal went away or failed
  } kind = Kind::failed;
  std::vector<std::string> names;
  int signal = 0;  // when stopped
  int error = 0;   // when failed: the host's cause, zero when the terminal just closed
};

// forecast gives the outcome of a list of names, and is asked again after
// every change. A name that is typed or pasted is taken as the list reader
// will read it back, so that the forecast, the list written and the update
// agree.
ArrangeResult arrange(Terminal& terminal, const ArrangeRequest& request,
                      const Forecaster& forecast);

}  // namespace ovrank
