#include "runs/undo_run.h"

#include <iterator>
#include <memory>

#include "runs/failure.h"
#include "runs/inputs.h"
#include "runs/measure.h"
#include "runs/settings.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// --- the swap ----------------------------------------------------------------

// One step of a swap in several steps, with the step that puts it back. A
// step without one is put right by the next run instead, which finishes
// the swap (finish_interrupted_swap); where it leaves the databases says so.
struct SwapStep {
  const char* failure;  // with the cause; none: the swap goes another way instead
  Status (*forth)(Host& host, const RunSettings& s);
  Status (*back)(Host& host, const RunSettings& s);
  const char* back_failure;  // with the cause
  const char* where;         // the databases once this step is done and no later one
};

// The database goes aside under the swap name, the backup takes its name,
// and the first one takes the backup's name. Between the steps there is no
// database under its own name.
constexpr SwapStep through_renames[] = {
    {texts::cant_rename_database_to_swap,
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.database_path(), s.swap_path()); },
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.swap_path(), s.database_path()); },
     texts::cant_rename_swap_back, texts::database_left_as_swap},
    {texts::cant_rename_backup_to_database,
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.backup_path(), s.database_path()); },
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.database_path(), s.backup_path()); },
     texts::cant_rename_database_back, texts::both_databases_moved},
    {texts::cant_rename_swap_to_backup,
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.swap_path(), s.backup_path()); },
     nullptr, nullptr, nullptr},
};

// The same through a second name of the database, so that a database is
// under its own name at every step.
constexpr SwapStep through_link[] = {
    {nullptr,
     [](Host& h, const RunSettings& s) { return h.files.make_link(s.database_path(), s.swap_path()); },
     [](Host& h, const RunSettings& s) { return h.files.remove_file(s.swap_path()); },
     texts::cant_remove_swap, texts::swap_linked},
    {texts::cant_rename_backup_to_database,
     [](Host& h, const RunSettings& s) { return h.files.replace_file(s.backup_path(), s.database_path()); },
     nullptr, nullptr, texts::both_databases_moved},
    {texts::cant_rename_swap_to_backup,
     [](Host& h, const RunSettings& s) { return h.files.rename_file(s.swap_path(), s.backup_path()); },
     nullptr, nullptr, nullptr},
};

// Walks back from the step before the one that failed, as far as it goes.
void put_back(Host& host, const RunSettings& settings, const SwapStep* done, std::size_t count,
              RunFailure& failure) {
  while (count > 0) {
    const SwapStep& step = done[--count];
    const Status back = step.back ? step.back(host, settings) : Status{};
    if (step.back && back.ok()) continue;
    if (step.back) failure.then(RunFailure::with_cause(step.back_failure, back.error));
    failure.then(RunFailure::plain(step.where));
    failure.then(RunFailure::plain(texts::next_run_finishes));
    return;
  }
  failure.then(RunFailure::plain(texts::swap_put_back));
}

// False when the first step failed where it has no failure of its own.
template <std::size_t n>
bool walk(Host& host, const RunSettings& settings, const SwapStep (&steps)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    const Status status = steps[i].forth(host, settings);
    if (status.ok()) continue;
    if (!steps[i].failure) return false;
    RunFailure failure = RunFailure::with_cause(steps[i].failure, status.error);
    put_back(host, settings, steps, i, failure);
    throw failure;
  }
  return true;
}

void swap_database_and_backup(Host& host, const RunSettings& settings) {
  const ExchangeResult exchanged =
      host.files.exchange_files(settings.database_path(), settings.backup_path());
  if (exchanged.outcome == ExchangeResult::Outcome::failed) {
    RunFailure failure = RunFailure::with_cause(texts::cant_swap, exchanged.error);
    failure.then(RunFailure::plain(texts::swap_put_back));
    throw failure;
  }
  if (exchanged.outcome == ExchangeResult::Outcome::unsupported &&
      !walk(host, settings, through_link))
    walk(host, settings, through_renames);
  // Both names stand for whole databases; a directory that cannot be
  // flushed leaves nothing to undo.
  host.files.sync_directory(settings.directory_prefix);
}

// --- before the swap -----------------------------------------------------

// The backup is read whole before anything changes: one that cannot be
// read would otherwise become the database, and every later run would fail.
void read_backup(Host& host, const RunSettings& settings, const FileStatus& status) {
  InputStream file = open_database_file(host, settings.backup_path(), texts::cant_read_backup);
  Bytes bytes(status.size);
  if (const ErrorCode cause = read_database_bytes(host, file, bytes))
    throw RunFailure::with_cause(texts::cant_read_backup, cause);
}

// The backup must be a database too, or the swap would leave none under
// the database's name.
FileStatus check_backup(Host& host, const RunSettings& settings) {
  const PresenceResult presence = host.files.presence(settings.backup_path());
  if (presence.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_read_backup, presence.error);
  if (presence.presence == Presence::absent) throw RunFailure::plain(texts::no_backup_to_undo);
  const FileStatus backup = host.files.file_status(settings.backup_path());
  if (!backup.ok()) throw RunFailure::with_cause(texts::cant_read_backup, backup.error);
  geometry_of(backup, {texts::backup_is_directory, texts::backup_size_implausible});
  // Swapping one file with itself would leave the database as it is and
  // say that the update was undone.
  const SameFileResult same = host.files.same_file(settings.backup_path(), settings.database_path());
  if (same.error) throw RunFailure::with_cause(texts::cant_read_backup, same.error);
  if (same.same) throw RunFailure::plain(texts::backup_is_database);
  return backup;
}

// A database of a size that no run accepts is swapped like any other: it
// stays as the backup, and nothing is deleted.
void swap_found(Host& host, const RunSettings& settings) {
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, settings.directory_prefix);
  const FileStatus database = host.files.file_status(settings.database_path());
  if (!database.ok()) throw RunFailure::plain(texts::database_not_found);
  if (database.is_directory) throw RunFailure::plain(texts::database_is_directory);
  read_backup(host, settings, check_backup(host, settings));
  host.session.hold_interrupts();
  swap_database_and_backup(host, settings);
  host.session.write_out(texts::swapped);
}

// Without a database anywhere, the first backup that could be one, in the
// places where the database is looked for, takes its name.
void restore_from_backup(Host& host, const std::string& given_prefix) {
  for (const std::string& place : database_places(given_prefix)) {
    const RunSettings settings{place, {}};
    const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, place);
    const FileStatus backup = host.files.file_status(settings.backup_path());
    if (!backup.ok() || !plausible_database(backup)) continue;
    read_backup(host, settings, backup);
    host.session.hold_interrupts();
    const Status renamed = host.files.rename_file(settings.backup_path(), settings.database_path());
    if (!renamed.ok())
      throw RunFailure::with_cause(texts::cant_rename_backup_to_database, renamed.error);
    host.files.sync_directory(place);
    host.session.write_out(texts::restored);
    return;
  }
  throw RunFailure::plain(texts::database_not_found);
}

// --- an interrupted swap ---------------------------------------------------

Presence presence_of(Host& host, const std::string& path) {
  const PresenceResult result = host.files.presence(path);
  if (result.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_finish_swap, result.error);
  return result.presence;
}

void must(Status status, const char* failure) {
  if (status.ok()) return;
  RunFailure f = RunFailure::with_cause(failure, status.error);
  f.then(RunFailure::plain(texts::next_run_finishes));
  throw f;
}

// The swap name beside a database: a second name of it goes; any other
// file there is the other database, which becomes the backup.
void finish_beside_database(Host& host, const RunSettings& s) {
  const SameFileResult same = host.files.same_file(s.swap_path(), s.database_path());
  if (same.error) throw RunFailure::with_cause(texts::cant_finish_swap, same.error);
  if (same.same) return must(host.files.remove_file(s.swap_path()), texts::cant_remove_swap);
  if (presence_of(host, s.backup_path()) == Presence::present)
    throw RunFailure::plain(texts::three_databases);
  must(host.files.rename_file(s.swap_path(), s.backup_path()), texts::cant_rename_swap_to_backup);
}

// Without a database, the swap had moved it aside: the backup takes its
// name, then the one aside takes the backup's.
void finish_without_database(Host& host, const RunSettings& s) {
  if (presence_of(host, s.backup_path()) == Presence::absent)
    return must(host.files.rename_file(s.swap_path(), s.database_path()), texts::cant_rename_swap_to_database);
  must(host.files.rename_file(s.backup_path(), s.database_path()), texts::cant_rename_backup_to_database);
  must(host.files.rename_file(s.swap_path(), s.backup_path()), texts::cant_rename_swap_to_backup);
}

void finish_swap_in(Host& host, const std::string& place) {
  const RunSettings settings{place, {}};
  const std::unique_ptr<DirectoryLock> lock = lock_database_directory(host, place);
  // Another run may have finished it meanwhile.
  if (presence_of(host, settings.swap_path()) == Presence::absent) return;
  host.session.hold_interrupts();
  if (presence_of(host, settings.database_path()) == Presence::present)
    finish_beside_database(host, settings);
  else
    finish_without_database(host, settings);
  host.files.sync_directory(place);
  host.session.write_out(texts::finished_swap);
  host.session.release_interrupts();
}

}  // namespace

void run_undo(Host& host, const std::string& given_prefix) {
  const std::optional<Found> found = locate_database(host, given_prefix);
  if (!found) return restore_from_backup(host, given_prefix);
  swap_found(host, RunSettings{found->directory_prefix, {}});
}

void finish_interrupted_swap(Host& host, const std::string& given_prefix) {
  const std::vector<std::string> places = database_places(given_prefix);
  const std::optional<Found> database = find_in_places(host, places, files::database.name);
  const std::vector<std::string> where =
      database ? std::vector<std::string>{database->directory_prefix} : places;
  for (const std::string& place : where) {
    const PresenceResult swap = host.files.presence(place + files::swap.name);
    if (swap.presence == Presence::present) finish_swap_in(host, place);
  }
}

}  // namespace ovrank
