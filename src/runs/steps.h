// The steps that the runs are made of, each with what it needs handed in
// and a result that holds only what is valid: the export of the list and
// its guard, the reading of the files, the preview and the forecast, the
// editor and the arranger, the question, and the update. Every step throws
// a RunFailure, after cleaning up what it began, when it cannot go on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrange/outcome.h"
#include "files/database.h"
#include "files/name_list.h"
#include "host/bytes.h"
#include "host/host.h"
#include "runs/failure.h"
#include "runs/place.h"

namespace ovrank {

// --- the list --------------------------------------------------------------

// The list this run stands on. One that the run exported goes again on
// every way out that does not apply it: when the guard is destroyed, when a
// failure passes through it, and when a signal stops the program, unless
// it was kept. A list the user had before the run is never removed by it.
class ListGuard {
 public:
  // The user's list, there before the run.
  static ListGuard of_users_list(Host& host) { return ListGuard(host, false); }
  // A list that the run has just exported: from now on a stop signal
  // removes it.
  static ListGuard of_exported_list(Host& host);
  ~ListGuard();
  ListGuard(ListGuard&& other) noexcept;
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
  ListGuard& operator=(ListGuard&&) = delete;

  bool exported() const { return exported_; }
  // The list is to stay: the user said no, a dry run ended, or the files
  // changed under the report. Also once an update applies it, or once the
  // run itself has removed it.
  void keep();
  // The failure as it ends the run: a list that this run exported is gone
  // first, and the failure then says that nothing was changed.
  RunFailure discard(RunFailure failure);
  // A failure of the editor or the arranger: for the user's list, it says
  // that the list is kept as it is.
  RunFailure after_failed_edit(RunFailure failure) const;
  // Runs the steps; whatever fails in them passes through discard().
  template <typename Steps>
  void guard(Steps steps) {
    try {
      steps();
    } catch (...) {
      throw discard(failure_of_current_exception());
    }
  }

 private:
  ListGuard(Host& host, bool exported) : host_(&host), exported_(exported) {}
  Status remove();

  Host* host_;
  bool exported_;
};

// Writes the names of the occupied slots of the database, in slot order,
// as a new list: under its own name only once it is complete, and made
// durable there.
void export_list(Host& host, const Place& place);
// The same for an edit or an arrangement, whose guard of the list comes
// back.
ListGuard export_list_to_edit(Host& host, const Place& place);

// Writes these names as the list, in place of the one there, in one step
// once the new one is complete.
void write_arranged_list(Host& host, const std::vector<ListName>& names);

// Nothing is to change: the list goes, so that the next run is an export,
// and the run says why.
void call_off(Host& host, ListGuard& list, const char* why);

// --- reading -----------------------------------------------------------------

// The names a list holds (at most 198) and the warnings about its long
// lines, which are written only once the list has been read to its end.
struct ListNames {
  std::vector<ListName> names;
  std::string warnings;

  bool operator==(const ListNames& other) const {
    return names == other.names && warnings == other.warnings;
  }
};

// Reads the whole list up front, so that a list that cannot be read stops
// a run while nothing has been changed. A list of UTF-16 text is refused
// (it would read as names that no slot has); a UTF-8 byte-order mark is
// passed over. Nothing of the list's means nothing at all: another run
// used it up.
std::optional<ListNames> read_list_if_there(Host& host);
ListNames read_list(Host& host);

// OV.ORB as one open file gave it: measured and read through the same
// file, so that no other run's change falls between the two.
struct Database {
  Geometry geometry;
  FileStatus status;  // what the open file was: its permissions, its identity
  Bytes bytes;
};

// How a failed read of the database is told: the export's plain text, or
// the update's with its cause.
enum class ReadFailure { plain, with_cause };

// OV.ORB open for reading, measured through the open file: gone, it is not
// found; a file that cannot be a database is refused.
struct OpenDatabase {
  std::unique_ptr<File> file;
  FileStatus status;
  Geometry geometry;
};
OpenDatabase open_database(Host& host, const Place& place);

// All of the open database, which comes up short of its measure only where
// a read fails.
Database read_database(Host& host, OpenDatabase opened, ReadFailure told);

// What a report is made from, read in the update's order: the list first.
struct FilesRead {
  Database database;
  ListNames list;

  bool same_as(const Database& database_now, const ListNames& list_now) const;
};

// --- the preview and the forecast -----------------------------------------

// What an update of the list as it stands would do, worked out in memory.
struct Preview {
  FilesRead files;
  std::string report;  // the lines of the change report
  bool names_listed;   // some line of the list holds a name
  bool unchanged;      // the rebuilt database would be the current one, byte for byte
};

Preview preview_update(Host& host, const Place& place);

// The report alone, as the dry run shows it: the lines of the change
// report, and the warnings about the list's long lines.
struct Report {
  std::string lines;
  std::string warnings;
};
Report report_update(Host& host, const Place& place);

// What these names would make of the database the files read hold, line by
// line, from the same rebuild as its report: what the arranger shows.
Outcome forecast(const FilesRead& files, const std::vector<std::string>& names);

// --- the editor, the arranger, the question --------------------------------

// The editor's, the arranger's and the question's options.
struct EditOptions {
  bool assume_yes = false;  // apply without asking
  bool dry_run = false;     // show what would change, never apply
  // What the run says when it keeps the list: how to go on with it.
  const char* list_kept = nullptr;
};

// Runs the user's editor on the list and waits for its end.
void edit_with_editor(Host& host, const ListGuard& list);

// The list as the preview read it, arranged on the screen, with what it
// would make of the database shown at every change, and written back once
// the user is done. A stop signal there ends the process by that signal.
void arrange_on_screen(Host& host, const Place& place, const EditOptions& options,
                       const ListGuard& list);

// Shows the report where the question is asked, and asks; anything but yes
// keeps the list and stops the run.
void confirm(Host& host, const Preview& preview, const EditOptions& options, ListGuard& list);

// --- the update --------------------------------------------------------------

// What the update works from, read under the lock of the database
// directory, before anything changes.
struct UpdateInputs {
  std::unique_ptr<DirectoryLock> lock;
  Place place;
  Database database;
  ListNames list;
};

// Nothing when another update used the list up meanwhile.
std::optional<UpdateInputs> read_under_lock(Host& host, const Place& place);

// The update goes on only while the files give exactly what the report was
// made from; otherwise it keeps the list, if there still is one, and stops.
void same_files_as_reported(const std::optional<UpdateInputs>& inputs, const FilesRead& files,
                            const EditOptions& options, ListGuard& list);

// Rebuilds the database in the order of the list, keeps the old one as the
// backup, reports the changes and deletes the list. The new database is
// written under a temporary name and takes the database's name only when it
// is complete; after any failure the old database is back under its own
// name. The list's guard is kept from the first change on.
void apply_update(Host& host, UpdateInputs inputs, ListGuard& list);

}  // namespace ovrank
