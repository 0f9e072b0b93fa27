#include "runs/update_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "files/name_list.h"
#include "host/stream.h"
#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/interrupt_hold.h"
#include "runs/measure.h"
#include "runs/rewrite.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

Bytes obtain(Host& host, std::size_t size) {
  Bytes buffer;
  if (!host.obtain_memory(buffer, size))
    throw RunFailure::plain(texts::no_memory);
  return buffer;
}

InputStream open_list(Host& host) {
  OpenResult opened = host.open(list_path, OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_read_list, opened.error);
  return InputStream(std::move(opened.file));
}

// Another update may have used the list up while this one waited for the
// lock; then the list is simply absent, and the run is the export that
// start-up would have chosen.
std::optional<InputStream> open_list_if_still_there(Host& host) {
  OpenResult opened = host.open(list_path, OpenMode::read);
  if (opened.file) return InputStream(std::move(opened.file));
  if (host.presence(list_path).presence == Presence::absent) return std::nullopt;
  throw RunFailure::with_cause(texts::cant_read_list, opened.error);
}

// The names a list holds (at most 198) and the warnings about its long
// lines, which the update writes only once the rebuild is under way; or
// the warnings about the lines before a read that failed.
struct ListNames {
  std::vector<ListName> names;
  std::string warnings;
  std::optional<RunFailure> failure;
};

// Reads the whole list up front, so that a list that cannot be read stops
// the update while nothing has been changed.
ListNames read_names(InputStream& list) {
  NameListReader reader(list);
  ListNames read;
  read.names.reserve(max_list_names);
  while (read.names.size() < static_cast<std::size_t>(max_list_names)) {
    ListEntry entry = reader.read_name();
    if (entry.kind == ListEntry::Kind::failed) {
      read.failure = RunFailure::with_cause(texts::cant_read_list, entry.error);
      break;
    }
    if (entry.kind == ListEntry::Kind::end) break;
    if (entry.long_line) read.warnings += texts::fill(texts::long_line, {entry.name});
    read.names.push_back(entry.name);
  }
  return read;
}

void write_warnings(Host& host, const ListNames& list) {
  if (!list.warnings.empty()) host.write_err(list.warnings);
}

void make_blank_record(Bytes& blank_record) {
  std::memset(blank_record.data(), 0, blank_record.size());
  store_blank_defaults(blank_record.data(), blank_record.size());
}

// The report of a rebuild and the line that ends it, written in one piece.
void write_report(Host& host, const Geometry& geometry, const Bytes& old_database,
                  const SlotUse& use, const char* end) {
  ReportText report;
  append_change_report(report, geometry, old_database.data(), use);
  report.append(end);
  host.write_out(report.view());
}

// Reads exactly size bytes; a short read is a failure too, since the size
// was measured at start-up.
void read_exactly(Host& host, InputStream& stream, std::uint8_t* data, std::size_t size,
                  const char* message) {
  if (stream.read_block(data, size) == size) return;
  throw RunFailure::with_cause(message, stream.error() ? stream.error_code()
                                                       : host.input_output_error());
}

InputStream open_database(Host& host, const RunSettings& settings) {
  OpenResult opened = host.open(settings.database_path(), OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_open_database, opened.error);
  return InputStream(std::move(opened.file));
}

// Whether an earlier backup stands to be deleted. It must not be the
// database itself under a second name. Without one, the file system must
// have room for a new database beside the old one.
bool earlier_backup_to_delete(Host& host, const RunSettings& settings) {
  const PresenceResult backup = host.presence(settings.backup_path());
  if (backup.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_remove_old_backup, backup.error);
  if (backup.presence == Presence::present) {
    const SameFileResult same = host.same_file(settings.backup_path(), settings.database_path());
    if (same.error) throw RunFailure::with_cause(texts::cant_remove_old_backup, same.error);
    if (same.same) throw RunFailure::plain(texts::backup_is_database);
    return true;
  }
  const SpaceResult space = host.free_space(settings.directory_prefix);
  if (!space.ok()) throw RunFailure::plain(texts::bad_drive);
  if (settings.geometry.database_size > space.free_bytes)
    throw RunFailure::plain(texts::no_room_for_backup);
  return false;
}

void delete_earlier_backup(Host& host, const RunSettings& settings) {
  const Status removed = host.remove_file(settings.backup_path());
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_remove_old_backup, removed.error);
}

// The rebuild from the moment the database has become the backup. Any
// failure here is undone by the caller.
class Rebuild {
 public:
  // The old database's permissions are as the update measured it under the
  // lock; renamed to the backup, it is still the same file.
  Rebuild(Host& host, const RunSettings& settings, const Permissions& old_permissions)
      : host_(host), settings_(settings), old_permissions_(old_permissions) {}

  SlotUse run(const ListNames& list, Bytes& blank_record, Bytes& old_database, Bytes& image) {
    InputStream backup = open_backup();
    create_new_database();
    host_.write_out(texts::updating);
    read_exactly(host_, backup, old_database.data(), old_database.size(), texts::error_reading_backup);
    write_warnings(host_, list);
    const SlotUse use = rewrite_in_list_order(
        RewriteRequest{settings_.geometry, old_database.data(), blank_record.data(), list.names},
        image.data());
    write_new_database(image);
    return use;
  }

  // Puts the old database back under its own name and removes the partial
  // new one, unless the new one is already in place. What fails here is
  // added to the failure; without one (the rebuild was stopped by anything
  // else) it is written at once.
  void undo(RunFailure* failure) {
    if (in_place_) return;
    if (new_database_) new_database_->close();
    if (created_) host_.remove_file(settings_.new_database_path());
    const Status back = host_.rename_file(settings_.backup_path(), settings_.database_path());
    if (back.ok()) return;
    const RunFailure not_back = RunFailure::with_cause(texts::cant_restore_backup, back.error);
    if (failure)
      failure->then(not_back);
    else
      host_.write_err(not_back.render(host_));
  }

 private:
  InputStream open_backup() {
    OpenResult opened = host_.open(settings_.backup_path(), OpenMode::read);
    if (!opened.file) throw RunFailure::with_cause(texts::cant_open_backup, opened.error);
    return InputStream(std::move(opened.file));
  }

  // A leftover of that name is never written through: it may be a link to
  // the backup or to any other file.
  void create_new_database() {
    const Status removed = host_.remove_leftover(settings_.new_database_path());
    OpenResult opened = removed.ok() ? host_.open(settings_.new_database_path(), OpenMode::create_new)
                                     : OpenResult{nullptr, removed.error};
    if (!opened.file) throw RunFailure::with_cause(texts::cant_create_database, opened.error);
    created_ = true;
    const Status given = opened.file->give_permissions(old_permissions_);
    new_database_.emplace(std::move(opened.file));
    if (!given.ok()) throw RunFailure::with_cause(texts::error_creating_database, given.error);
  }

  void write_new_database(const Bytes& image) {
    OutputStream& out = *new_database_;
    out.write_block(image.data(), image.size());
    if (out.error()) throw RunFailure::with_cause(texts::error_writing_database, out.error_code());
    Status status = out.flush_to_storage();
    if (status.ok()) status = out.close();
    if (status.ok()) status = host_.rename_file(settings_.new_database_path(), settings_.database_path());
    if (!status.ok()) throw RunFailure::with_cause(texts::error_creating_database, status.error);
    created_ = false;
    in_place_ = true;
    // The new database is complete and in place; a directory that cannot be
    // flushed leaves nothing to undo.
    host_.sync_directory(settings_.directory_prefix);
  }

  Host& host_;
  const RunSettings& settings_;
  const Permissions old_permissions_;
  std::optional<OutputStream> new_database_;
  bool created_ = false;
  bool in_place_ = false;
};

// The rebuild, undone after anything that stops it: the program's own
// failures, and any other exception (no memory, a broken promise) too.
SlotUse rebuild_or_undo(Rebuild& rebuild, const ListNames& names, Bytes& blank_record,
                        Bytes& old_database, Bytes& image) {
  try {
    return rebuild.run(names, blank_record, old_database, image);
  } catch (RunFailure& failure) {
    rebuild.undo(&failure);
    throw;
  } catch (...) {
    rebuild.undo(nullptr);
    throw;
  }
}

void delete_list(Host& host, InputStream& list) {
  list.close();
  const Status removed = host.remove_file(list_path);
  if (removed.ok())
    host.write_out(texts::list_deleted);
  else
    host.write_err(RunFailure::with_cause(texts::cant_delete_list, removed.error).render(host));
}

}  // namespace

// The files change only while interrupts are held, from the first change
// until the update is complete or undone; the lock is held all along.
void run_update(Host& host, const RunSettings& found) {
  // Another update of the same database would delete or replace what this
  // one keeps.
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, found.directory_prefix);
  RunSettings settings = found;
  const Measure measured = measure_database(host, settings.database_path());
  settings.geometry = measured.geometry;
  const Geometry& geometry = settings.geometry;
  // The old and the new database are held in memory; their room is taken
  // now, so that a shortage shows before any file is touched.
  Bytes blank_record = obtain(host, geometry.record_length);
  Bytes old_database = obtain(host, geometry.database_size);
  Bytes image = obtain(host, geometry.rebuilt_size());
  make_blank_record(blank_record);
  std::optional<InputStream> list = open_list_if_still_there(host);
  if (!list) {
    run_export(host, settings);
    return;
  }
  const ListNames names = read_names(*list);
  if (names.failure) throw *names.failure;
  const bool delete_backup = earlier_backup_to_delete(host, settings);

  change_with_interrupts_held(host, [&] {
    if (delete_backup) delete_earlier_backup(host, settings);
    const Status renamed = host.rename_file(settings.database_path(), settings.backup_path());
    if (!renamed.ok()) throw RunFailure::with_cause(texts::cant_rename_to_backup, renamed.error);
    Rebuild rebuild(host, settings, measured.permissions);
    const SlotUse use = rebuild_or_undo(rebuild, names, blank_record, old_database, image);
    write_report(host, geometry, old_database, use, texts::updated);
    delete_list(host, *list);
  });
}

void run_preview(Host& host, const RunSettings& settings) {
  const Geometry& geometry = settings.geometry;
  InputStream list = open_list(host);
  InputStream database = open_database(host, settings);
  Bytes old_database(geometry.database_size);
  read_exactly(host, database, old_database.data(), old_database.size(), texts::error_reading_database);
  const ListNames names = read_names(list);
  write_warnings(host, names);
  if (names.failure) throw *names.failure;
  Bytes blank_record(geometry.record_length);
  make_blank_record(blank_record);
  const SlotUse use = count_uses_in_list_order(
      RewriteRequest{geometry, old_database.data(), blank_record.data(), names.names});
  write_report(host, geometry, old_database, use, texts::dry_run_done);
}

namespace {

// The database as start-up measured it, and whether the file has grown
// since: one byte more is asked for after it.
struct DatabaseBytes {
  Bytes bytes;
  bool longer = false;
};

DatabaseBytes read_database(Host& host, const RunSettings& settings) {
  InputStream database = open_database(host, settings);
  const std::size_t size = settings.geometry.database_size;
  DatabaseBytes current{Bytes(size)};
  read_exactly(host, database, current.bytes.data(), size, texts::error_reading_database);
  std::uint8_t past_the_end = 0;
  current.longer = database.read_block(&past_the_end, 1) == 1;
  return current;
}

}  // namespace

Forecast forecast_update(Host& host, const RunSettings& settings) {
  const Geometry& geometry = settings.geometry;
  InputStream list = open_list(host);
  const DatabaseBytes current = read_database(host, settings);
  const ListNames listed = read_names(list);
  if (listed.failure) throw *listed.failure;
  list.close();
  write_warnings(host, listed);
  const std::vector<ListName>& names = listed.names;
  Bytes old_database(geometry.database_size);
  std::memcpy(old_database.data(), current.bytes.data(), old_database.size());
  Bytes blank_record(geometry.record_length);
  make_blank_record(blank_record);
  Bytes image(geometry.rebuilt_size());
  const SlotUse use = rewrite_in_list_order(
      RewriteRequest{geometry, old_database.data(), blank_record.data(), names}, image.data());
  Forecast forecast;
  forecast.names_listed =
      std::any_of(names.begin(), names.end(), [](const ListName& n) { return !n.empty(); });
  forecast.unchanged = !current.longer && image.size() == geometry.database_size &&
                       std::memcmp(image.data(), current.bytes.data(), image.size()) == 0;
  ReportText report;
  append_change_report(report, geometry, old_database.data(), use);
  forecast.report = std::string(report.view());
  return forecast;
}

}  // namespace ovrank
