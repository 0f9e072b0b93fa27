#include "runs/update_run.h"

#include <memory>
#include <optional>

#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/measure.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The memory of the rebuild, taken before any file is touched, so that a
// shortage shows while nothing has changed.
struct Buffers {
  Bytes blank_record;
  Bytes old_database;
  Bytes image;
};

Buffers obtain_buffers(Host& host, const Geometry& geometry) {
  Buffers buffers{obtain_memory(host, geometry.record_length),
                  obtain_memory(host, geometry.database_size),
                  obtain_memory(host, geometry.rebuilt_size())};
  make_blank_record(buffers.blank_record);
  return buffers;
}

// Another update may have used the list up between start-up's look and the
// lock, which is never waited for; then the list is simply absent.
std::optional<InputStream> open_list_if_still_there(Host& host) {
  OpenResult opened = host.files.open(list_path, OpenMode::read);
  if (opened.file) return InputStream(std::move(opened.file));
  if (host.files.presence(list_path).presence == Presence::absent) return std::nullopt;
  throw RunFailure::with_cause(texts::cant_read_list, opened.error);
}

RunFailure changed_after_report(bool list_kept) {
  RunFailure failure = RunFailure::plain(texts::changed_after_report);
  if (list_kept) failure.then(RunFailure::plain(texts::list_kept_for_later));
  return failure;
}

// An earlier backup must not be the database itself under a second name.
bool earlier_backup_present(Host& host, const RunSettings& settings) {
  const PresenceResult backup = host.files.presence(settings.backup_path());
  if (backup.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_remove_old_backup, backup.error);
  if (backup.presence == Presence::absent) return false;
  const SameFileResult same = host.files.same_file(settings.backup_path(), settings.database_path());
  if (same.error) throw RunFailure::with_cause(texts::cant_remove_old_backup, same.error);
  if (same.same) throw RunFailure::plain(texts::backup_is_database);
  return true;
}

// Without an earlier backup to make room, the new database needs room of
// its own beside the old one.
void check_room_for_new_database(Host& host, const RunSettings& settings) {
  const SpaceResult space = host.files.free_space(settings.directory_prefix);
  if (!space.ok()) throw RunFailure::plain(texts::bad_drive);
  if (settings.geometry.database_size > space.free_bytes)
    throw RunFailure::plain(texts::no_room_for_backup);
}

// The new database from its creation under the temporary name until it has
// the database's name; removed again when the update stops before that.
class NewDatabase {
 public:
  // A leftover of that name is never written through: it may be a link to
  // the backup or to any other file.
  NewDatabase(Host& host, const RunSettings& settings) : host_(host), settings_(settings) {
    const std::string path = settings.new_database_path();
    const Status removed = host.files.remove_leftover(path);
    OpenResult opened = removed.ok() ? host.files.open(path, OpenMode::create_new)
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
    const Status renamed = host_.files.rename_file(settings_.new_database_path(), settings_.database_path());
    if (!renamed.ok()) throw RunFailure::with_cause(texts::error_creating_database, renamed.error);
    in_place_ = true;
    // The new database is complete and in place; a directory that cannot be
    // flushed leaves nothing to undo.
    host_.files.sync_directory(settings_.directory_prefix);
  }

  bool in_place() const { return in_place_; }

  // Some hosts refuse to remove a file that is still open.
  void discard() {
    if (!stream_) return;
    stream_.reset();
    host_.files.remove_file(settings_.new_database_path());
  }

 private:
  Host& host_;
  const RunSettings& settings_;
  std::optional<OutputStream> stream_;
  bool in_place_ = false;
};

// What the update has made ready before its first change.
struct Ready {
  RunSettings settings;
  Permissions permissions;
  Buffers buffers;
  ListNames list;
  bool delete_backup = false;
};

void make_backup(Host& host, const Ready& ready) {
  const RunSettings& settings = ready.settings;
  if (ready.delete_backup) {
    const Status removed = host.files.remove_file(settings.backup_path());
    if (!removed.ok()) throw RunFailure::with_cause(texts::cant_remove_old_backup, removed.error);
  }
  const Status renamed = host.files.rename_file(settings.database_path(), settings.backup_path());
  if (!renamed.ok()) throw RunFailure::with_cause(texts::cant_rename_to_backup, renamed.error);
}

// The old database back under its own name.
void restore_backup(Host& host, const RunSettings& settings, RunFailure& failure) {
  const Status back = host.files.rename_file(settings.backup_path(), settings.database_path());
  if (!back.ok()) failure.then(RunFailure::with_cause(texts::cant_restore_backup, back.error));
}

SlotUse rebuild(Ready& ready, NewDatabase& new_database) {
  Buffers& b = ready.buffers;
  SlotUse use = rewrite_in_list_order(
      RewriteRequest{ready.settings.geometry, b.old_database.data(), b.blank_record.data(),
                     ready.list.names},
      b.image.data());
  new_database.write(b.image, ready.permissions);
  new_database.put_in_place();
  return use;
}

// From the rename on, the old database is only the backup: whatever stops
// the rebuild puts it back.
SlotUse rebuild_or_restore(Host& host, Ready& ready, NewDatabase& new_database) {
  try {
    return rebuild(ready, new_database);
  } catch (...) {
    RunFailure failure = failure_of_current_exception();
    if (!new_database.in_place()) {
      new_database.discard();
      restore_backup(host, ready.settings, failure);
    }
    throw failure;
  }
}

void write_report(Host& host, const Ready& ready, const SlotUse& use) {
  ReportText report;
  append_change_report(report, ready.settings.geometry, ready.buffers.old_database.data(), use);
  report.append(texts::updated);
  host.session.write_out(report.view());
}

void delete_list(Host& host, InputStream& list) {
  list.close();
  const Status removed = host.files.remove_file(list_path);
  if (removed.ok())
    host.session.write_out(texts::list_deleted);
  else
    write_failure(host, RunFailure::with_cause(texts::cant_delete_list, removed.error));
}

// The files change only while interrupts are held, from the new database's
// creation on, so that not even an empty one is left behind; start-up
// releases them once the outcome is written.
void apply(Host& host, Ready& ready, InputStream& list) {
  host.session.hold_interrupts();
  NewDatabase new_database(host, ready.settings);
  try {
    make_backup(host, ready);
  } catch (...) {
    new_database.discard();
    throw;
  }
  host.session.write_out(texts::updating);
  if (!ready.list.warnings.empty()) host.session.write_err(ready.list.warnings);
  const SlotUse use = rebuild_or_restore(host, ready, new_database);
  write_report(host, ready, use);
  delete_list(host, list);
}

}  // namespace

// Holding the lock, everything that can fail without a change is done
// first: the database measured again, the list and the database read
// whole, the checks of the backup, and the new database created.
void run_update(Host& host, const RunSettings& found, const Basis* reported) {
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, found.directory_prefix);
  Ready ready{found, {}, {}, {}, false};
  const Measure measured = measure_database(host, found.database_path());
  ready.settings.geometry = measured.geometry;
  ready.permissions = measured.permissions;
  ready.buffers = obtain_buffers(host, measured.geometry);
  std::optional<InputStream> list = open_list_if_still_there(host);
  if (!list && reported) throw changed_after_report(false);
  if (!list) return run_export(host, ready.settings);
  ready.list = read_list_names(*list);
  // The old slots come from these bytes: renamed to the backup, the file is
  // still the same one, and it is not read again.
  read_whole_database(host, ready.settings.database_path(), ready.buffers.old_database);
  if (reported && !reported->same_as(ready.buffers.old_database, ready.list))
    throw changed_after_report(true);
  ready.delete_backup = earlier_backup_present(host, ready.settings);
  if (!ready.delete_backup) check_room_for_new_database(host, ready.settings);
  apply(host, ready, *list);
}

}  // namespace ovrank
