#include "runs/undo_run.h"

#include <memory>

#include "runs/failure.h"
#include "runs/interrupt_hold.h"
#include "runs/measure.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The backup must be a database too, or the swap would leave none under
// the database's name.
void check_backup(Host& host, const RunSettings& settings) {
  const PresenceResult presence = host.presence(settings.backup_path());
  if (presence.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_read_backup, presence.error);
  if (presence.presence == Presence::absent)
    throw RunFailure::plain(texts::no_backup_to_undo);
  const FileStatus backup = host.file_status(settings.backup_path());
  if (!backup.ok()) throw RunFailure::with_cause(texts::cant_read_backup, backup.error);
  geometry_of(backup, {texts::backup_is_directory, texts::backup_size_implausible});
  // Swapping one file with itself would leave the database as it is and
  // say that the update was undone.
  const SameFileResult same = host.same_file(settings.backup_path(), settings.database_path());
  if (same.error) throw RunFailure::with_cause(texts::cant_read_backup, same.error);
  if (same.same) throw RunFailure::plain(texts::backup_is_database);
}

// The three renames through the temporary name; each one that fails is
// undone by those before it, as far as that goes.
class RenameSwap {
 public:
  RenameSwap(Host& host, const RunSettings& settings) : host_(host), settings_(settings) {}

  void run() {
    clear_temporary_name();
    const std::string database = settings_.database_path(), backup = settings_.backup_path(),
                      temporary = settings_.new_database_path();
    Status status = host_.rename_file(database, temporary);
    if (!status.ok()) fail(texts::cant_rename_database_to_temporary, status, unmoved);
    status = host_.rename_file(backup, database);
    if (!status.ok())
      fail(texts::cant_rename_backup_to_database, status, [&](RunFailure& f) { first_back(f); });
    status = host_.rename_file(temporary, backup);
    if (!status.ok())
      fail(texts::cant_rename_temporary_to_backup, status, [&](RunFailure& f) {
        if (put_back(database, backup, texts::cant_rename_database_back, f))
          first_back(f);
        else
          f.then(RunFailure::plain(texts::both_databases_moved));
      });
  }

 private:
  // A leftover of an interrupted update would stand in the way.
  void clear_temporary_name() {
    const Status status = host_.remove_leftover(settings_.new_database_path());
    if (!status.ok()) fail(texts::cant_remove_old_temporary, status, unmoved);
  }

  static void unmoved(RunFailure& f) { f.then(RunFailure::plain(texts::swap_put_back)); }

  template <typename Restore>
  [[noreturn]] void fail(const char* text, Status status, Restore restore) {
    RunFailure failure = RunFailure::with_cause(text, status.error);
    restore(failure);
    throw failure;
  }

  bool put_back(const std::string& from, const std::string& to, const char* text, RunFailure& f) {
    const Status status = host_.rename_file(from, to);
    if (!status.ok()) f.then(RunFailure::with_cause(text, status.error));
    return status.ok();
  }

  // The database renamed first goes back under its name.
  void first_back(RunFailure& f) {
    if (put_back(settings_.new_database_path(), settings_.database_path(),
                 texts::cant_rename_temporary_back, f))
      f.then(RunFailure::plain(texts::swap_put_back));
    else
      f.then(RunFailure::plain(texts::database_left_as_temporary));
  }

  Host& host_;
  const RunSettings& settings_;
};

void swap_database_and_backup(Host& host, const RunSettings& settings) {
  const ExchangeResult exchanged =
      host.exchange_files(settings.database_path(), settings.backup_path());
  if (exchanged.outcome == ExchangeResult::Outcome::failed) {
    RunFailure failure = RunFailure::with_cause(texts::cant_swap, exchanged.error);
    failure.then(RunFailure::plain(texts::swap_put_back));
    throw failure;
  }
  if (exchanged.outcome == ExchangeResult::Outcome::unsupported) RenameSwap(host, settings).run();
  // Both names stand for whole databases; a directory that cannot be
  // flushed leaves nothing to undo.
  host.sync_directory(settings.directory_prefix);
}

}  // namespace

void run_undo(Host& host, const RunSettings& settings) {
  // An update running meanwhile would delete or replace the backup.
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, settings.directory_prefix);
  // Holding the lock, the two are taken as any earlier run left them.
  measure_database(host, settings.database_path());
  check_backup(host, settings);
  change_with_interrupts_held(host, [&] {
    swap_database_and_backup(host, settings);
    host.write_out(texts::swapped);
  });
}

}  // namespace ovrank
