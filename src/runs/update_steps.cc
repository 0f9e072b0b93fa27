// The steps of the update: what it reads under the lock, the comparison
// with what a report was made from, and the update itself.

#include <optional>

#include "host/stream.h"
#include "runs/rewrite.h"
#include "runs/steps.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

const std::string list_path = files::list.name;

// An earlier backup must not be the database itself under a second name:
// the file that was read, which is the one to become the backup.
bool earlier_backup_present(Host& host, const UpdateInputs& inputs) {
  const std::string backup = inputs.place.path(files::backup);
  if (!name_taken(host, backup, texts::cant_remove_old_backup)) return false;
  const FileStatus status = host.files.status(backup, Links::follow);
  if (!status.ok()) throw RunFailure::with_cause(texts::cant_remove_old_backup, status.error);
  if (status.exists() && status.identity == inputs.database.status.identity)
    throw RunFailure::plain(texts::backup_is_database);
  return true;
}

// Without an earlier backup to make room, the new database needs room of
// its own beside the old one.
void check_room_for_new_database(Host& host, const UpdateInputs& inputs) {
  const SpaceResult space = host.files.free_space(inputs.place.prefix);
  if (!space.ok()) throw RunFailure::plain(texts::bad_drive);
  if (inputs.database.geometry.database_size > space.free_bytes)
    throw RunFailure::plain(texts::no_room_for_backup);
}

// The new database from its creation under the temporary name until it has
// the database's name; removed again when the update stops before that.
class NewDatabase {
 public:
  // A file that is only ever being written is created anew: a leftover of
  // its name is removed first, and never written through, since it may be
  // a link to the backup or to any other file.
  NewDatabase(Host& host, const Place& place)
      : host_(host), path_(place.path(files::new_database)), database_path_(place.path(files::database)) {
    static_assert(files::new_database.leftover == Leftover::removed);
    const Status removed = host.files.remove(path_, IfMissing::ok);
    OpenResult opened = removed.ok() ? host.files.open(path_, OpenMode::create_new)
                                     : OpenResult{nullptr, removed.error};
    if (!opened.file) throw RunFailure::with_cause(texts::cant_make_database, opened.error);
    stream_.emplace(std::move(opened.file));
  }

  // The permissions go on after the bytes: a write by a process that may
  // not set them clears the set-user-ID and set-group-ID bits.
  void write(const Bytes& image, const Permissions& permissions) {
    OutputStream& out = *stream_;
    out.write_block(image.data(), image.size());
    if (out.error()) throw RunFailure::with_cause(texts::error_writing_database, out.error_code());
    Status status = out.give_permissions(permissions);
    if (status.ok()) status = out.flush_to_storage();
    if (status.ok()) status = out.close();
    if (!status.ok()) throw RunFailure::with_cause(texts::error_creating_database, status.error);
  }

  void put_in_place() {
    const Status renamed = host_.files.rename(path_, database_path_, Replace::never);
    if (!renamed.ok()) throw RunFailure::with_cause(texts::error_creating_database, renamed.error);
    stream_.reset();
  }

  // Some hosts refuse to remove a file that is still open.
  void discard() {
    if (!stream_) return;
    stream_.reset();
    host_.files.remove(path_, IfMissing::fail);
  }

 private:
  Host& host_;
  std::string path_;
  std::string database_path_;
  std::optional<OutputStream> stream_;
};

// The first change: from here on the old database is only the backup.
void make_backup(Host& host, const Place& place, bool delete_earlier) {
  const std::string backup = place.path(files::backup);
  if (delete_earlier) {
    const Status removed = host.files.remove(backup, IfMissing::fail);
    if (!removed.ok()) throw RunFailure::with_cause(texts::cant_remove_old_backup, removed.error);
  }
  const Status renamed = host.files.rename(place.path(files::database), backup, Replace::never);
  if (!renamed.ok()) throw RunFailure::with_cause(texts::cant_rename_to_backup, renamed.error);
}

// The old database back under its own name.
void restore_backup(Host& host, const Place& place, RunFailure& failure) {
  const Status back =
      host.files.rename(place.path(files::backup), place.path(files::database), Replace::never);
  if (!back.ok()) failure.then(RunFailure::with_cause(texts::cant_restore_backup, back.error));
}

// Whatever stops the new database from taking the database's name puts the
// old one back.
void write_or_restore(Host& host, const UpdateInputs& inputs, const Bytes& image,
                      NewDatabase& new_database) {
  try {
    new_database.write(image, inputs.database.status.permissions);
    new_database.put_in_place();
  } catch (...) {
    RunFailure failure = failure_of_current_exception();
    new_database.discard();
    restore_backup(host, inputs.place, failure);
    throw failure;
  }
}

// The list goes, and with the database in the current directory one flush
// makes the new database, the backup and the removal durable together;
// elsewhere each directory is flushed. The report is written only once
// what it says is durable. A directory that cannot be flushed leaves
// nothing to undo.
void finish_update(Host& host, const Place& place, const std::string& report) {
  Status removed;
  if (place.prefix.empty()) {
    removed = host.files.remove(list_path, IfMissing::fail);
    host.files.sync_directory("");
    host.session.write_out(report);
  } else {
    host.files.sync_directory(place.prefix);
    host.session.write_out(report);
    removed = host.files.remove(list_path, IfMissing::fail);
    host.files.sync_directory("");
  }
  if (removed.ok())
    host.session.write_out(texts::list_deleted);
  else
    write_failure(host, RunFailure::with_cause(texts::cant_delete_list, removed.error));
}

}  // namespace

// The database before the list, so that a database that is gone ends the
// run as start-up does; the list is read whole before the database's
// bytes, in the order the update works.
std::optional<UpdateInputs> read_under_lock(Host& host, const Place& place) {
  std::unique_ptr<DirectoryLock> lock = lock_directory_of(host, place);
  OpenDatabase opened = open_database(host, place);
  std::optional<ListNames> list = read_list_if_there(host);
  if (!list) return std::nullopt;
  Database database = read_database(host, std::move(opened), ReadFailure::with_cause);
  return UpdateInputs{std::move(lock), place, std::move(database), std::move(*list)};
}

void same_files_as_reported(const std::optional<UpdateInputs>& inputs, const FilesRead& files,
                            const EditOptions& options, ListGuard& list) {
  if (inputs && files.same_as(inputs->database, inputs->list)) return;
  list.keep();
  RunFailure failure = RunFailure::plain(texts::changed_after_report);
  if (inputs) failure.then(RunFailure::plain(options.list_kept));
  throw failure;
}

// Everything that can fail without a change comes first: the rebuild in
// memory, the checks of the backup, and the new database's creation. The
// files change only while interrupts are held, from that creation on, so
// that not even an empty one is left behind; start-up releases them once
// the outcome is written.
void apply_update(Host& host, UpdateInputs inputs, ListGuard& list) {
  const ListNames& names = inputs.list;
  const Geometry geometry = inputs.database.geometry;
  const Rebuilt rebuilt = rebuild(geometry, std::move(inputs.database.bytes), names.names);
  const std::string report = change_report(geometry, rebuilt) + texts::updated;
  const bool delete_earlier = earlier_backup_present(host, inputs);
  if (!delete_earlier) check_room_for_new_database(host, inputs);
  host.session.hold_interrupts();
  NewDatabase new_database(host, inputs.place);
  try {
    make_backup(host, inputs.place, delete_earlier);
  } catch (...) {
    new_database.discard();
    throw;
  }
  list.keep();
  host.session.write_out(texts::updating);
  if (!names.warnings.empty()) host.session.write_err(names.warnings);
  write_or_restore(host, inputs, rebuilt.image, new_database);
  finish_update(host, inputs.place, report);
}

}  // namespace ovrank
