// The runs that the fault loop starts, each in a directory of its own: the
// files each starts from, and the states of those files that a run of its
// kind may leave, however it ends.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace ovrank::testing::fault_loop {

// What a directory holds: "db/OV.ORB" and the like, mapped to the bytes.
using Files = std::map<std::string, std::string>;
// What a name of Files holds where it is a second name of a file whose
// first name, in order, follows this text.
inline const std::string second_name_of = "<a second name of> ";

enum class Kind {
  export_list,
  update,
  update_by_renames,
  dry_run,
  edit,
  undo,
  undo_by_link,
  undo_by_renames,
  edit_stopped_in_editor,
  edit_stopped_at_question,
  arrange,
  arrange_users_list
};

// The bytes every run starts from, and those its undisturbed end gives.
struct Databases {
  std::string old_database;     // OV.ORB before the update
  std::string earlier_backup;   // OVORB.BAK from an update before that one
  std::string list;             // SATNAMES.LST as the user edited it
  std::string new_database;     // OV.ORB once the list is applied
  std::string exported;         // the list the export writes of the old database
  std::string edited;           // that list after the editor
  std::string edited_database;  // OV.ORB once the edited list is applied
  std::string untouched_list;   // a list that the undo leaves alone
  std::string arranged;           // the exported list after arranger_keys
  std::string arranged_database;  // OV.ORB once the arranged list is applied
  std::string arranged_list;           // the user's list after arranger_keys
  std::string arranged_list_database;  // OV.ORB once that is applied
};
const Databases& databases();

// The names the list reader takes from a list.
std::vector<std::string> listed_names(const std::string& list);
// The list as the editor script leaves it: its lines in reverse order, then
// one more name.
std::string edited_by_script(const std::string& list);
// The editor script's body, for the shell; it ends with a status other
// than 0 whenever the list it leaves is not exactly that. Where the
// environment names a signal in STOP_SIGNAL, it first sends its parent that
// signal. A hangup does not end it.
extern const char* const editor_script;
// What the arranger is typed once its screen shows: the first line moved
// down two lines, the cursor one line down, that line deleted, and done.
extern const char* const arranger_keys;

// A point of the run before which a state cannot come about.
enum class Gate {
  none,              // at any moment
  list_written,      // the rename that makes the new list SATNAMES.LST
  editor_started,    // the start of the editor's process
  database_changed,  // the first removal or rename of a database file
  interrupts_held,   // the block of the signals that ask a program to stop
};

// How a run that did not complete may have ended to leave a state.
enum class When {
  any,           // killed, or failed with its message
  killed,        // only killed outright
  not_restored,  // killed, or failed to put the old database back, and said so
};

struct AllowedState {
  const char* label;
  Files files;
  Gate gate;
  When when;
};

struct RunKind {
  Kind kind;
  const char* label;
  std::vector<std::string> arguments;
  Files start;
  std::vector<AllowedState> states;
  const char* ends_as;  // the label of the state an undisturbed run ends in
  // Faults of every run of this kind: a file system that cannot do what
  // they refuse, so that the program takes its other way.
  std::vector<std::string> standing_faults;
  // The signal that ends an undisturbed run; 0: it exits with status 0.
  int ends_by_signal = 0;
  // More of the environment, for the editor script.
  std::map<std::string, std::string> environment = {};
  // With turns, the run has a pseudo-terminal and a user who types on it.
  std::optional<std::vector<TerminalTurn>> terminal = std::nullopt;
  // The run holds the stop signals while its files change: one that comes
  // at any call before the hold ends it untouched, one at any call after
  // it waits, and the run ends by it as it ends undisturbed.
  bool holds_stop_signals = false;
};
const std::vector<RunKind>& run_kinds();

}  // namespace ovrank::testing::fault_loop
