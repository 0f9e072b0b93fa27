#include "runs/swap.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "host/stream.h"
#include "runs/failure.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// --- the states and the moves -------------------------------------------------

// Where a swap stands in a directory, read from the names there.
enum class SwapState {
  idle,             // no OVORB.SWP: OV.ORB and OVORB.BAK as they are
  moved_aside,      // OVORB.SWP (the database) and OVORB.BAK, no OV.ORB
  second_name,      // OVORB.SWP a second name of OV.ORB: nothing has changed yet
  backup_in_place,  // OV.ORB (the backup that was) and OVORB.SWP (the database that was)
  swap_alone,       // OVORB.SWP and neither of the others
  three_files,      // OV.ORB, OVORB.BAK and OVORB.SWP, three different files
};

// How the host lets the two databases change places.
enum class Way { exchange, second_name, renames };

struct Move {
  enum class Kind { none, rename, replace, link, remove } kind = Kind::none;
  const FileName* from = nullptr;
  const FileName* to = nullptr;
  // With the cause. None on a first step that the host may not have: the
  // swap then goes another way.
  const char* failure = nullptr;
  SwapState after = SwapState::idle;
};

struct Row {
  SwapState state;
  std::optional<Way> only_for;  // none: for every way
  Move forward;                 // the swap's next step
  Move back;                    // the step that takes it back
};

constexpr Move none{};
constexpr Move move(Move::Kind kind, const FileName& from, const FileName& to, const char* failure,
                    SwapState after) {
  return {kind, &from, &to, failure, after};
}

using K = Move::Kind;
using S = SwapState;
const FileName& database = files::database;
const FileName& backup = files::backup;
const FileName& swap = files::swap;

// Through three renames there is no database under its own name between
// them; through a second name there is one at every step, and such a swap
// is taken back only while it has changed nothing.
const Row table[] = {
    {S::idle, Way::renames,
     move(K::rename, database, swap, texts::cant_rename_database_to_swap, S::moved_aside), none},
    {S::idle, Way::second_name, move(K::link, database, swap, nullptr, S::second_name), none},
    {S::moved_aside, std::nullopt,
     move(K::rename, backup, database, texts::cant_rename_backup_to_database, S::backup_in_place),
     move(K::rename, swap, database, texts::cant_rename_swap_back, S::idle)},
    {S::second_name, std::nullopt,
     move(K::replace, backup, database, texts::cant_rename_backup_to_database, S::backup_in_place),
     move(K::remove, swap, swap, texts::cant_remove_swap, S::idle)},
    {S::backup_in_place, Way::renames,
     move(K::rename, swap, backup, texts::cant_rename_swap_to_backup, S::idle),
     move(K::rename, database, backup, texts::cant_rename_database_back, S::moved_aside)},
    {S::backup_in_place, std::nullopt,
     move(K::rename, swap, backup, texts::cant_rename_swap_to_backup, S::idle), none},
    {S::swap_alone, std::nullopt,
     move(K::rename, swap, database, texts::cant_rename_swap_to_database, S::idle), none},
};

const Row& row_of(SwapState state, Way way) {
  for (const Row& row : table)
    if (row.state == state && (!row.only_for || *row.only_for == way)) return row;
  return table[0];
}

// Where the two databases are when a swap stops in this state.
const char* where_in(SwapState state) {
  switch (state) {
    case S::moved_aside: return texts::database_left_as_swap;
    case S::second_name: return texts::swap_linked;
    case S::backup_in_place: return texts::both_databases_moved;
    default: return texts::swap_put_back;
  }
}

// What a run that finds this state does: finish it, or take it back.
enum class Recovery { nothing, forward, back, refuse };

Recovery recovery_of(SwapState state) {
  switch (state) {
    case S::idle: return Recovery::nothing;
    case S::second_name: return Recovery::back;
    case S::three_files: return Recovery::refuse;
    default: return Recovery::forward;
  }
}

Status make(Host& host, const Place& place, const Move& m) {
  const std::string from = place.path(*m.from), to = place.path(*m.to);
  switch (m.kind) {
    case K::rename: return host.files.rename(from, to, Replace::never);
    case K::replace: return host.files.rename(from, to, Replace::allowed);
    case K::link: return host.files.link(from, to);
    case K::remove: return host.files.remove(from, IfMissing::fail);
    case K::none: break;
  }
  return {};
}

SwapState state_in(Host& host, const Place& place) {
  const auto there = [&](const FileName& file) {
    return name_taken(host, place.path(file), texts::cant_finish_swap);
  };
  if (!there(swap)) return S::idle;
  if (there(database)) {
    if (same_file(host, place.path(swap), place.path(database), texts::cant_finish_swap))
      return S::second_name;
    return there(backup) ? S::three_files : S::backup_in_place;
  }
  return there(backup) ? S::moved_aside : S::swap_alone;
}

// --- the swap ------------------------------------------------------------------

// Takes the moves back from the state, as far as they go, and says where
// the databases are.
void put_back(Host& host, const Place& place, SwapState state, Way way, RunFailure& failure) {
  while (state != S::idle) {
    const Move& back = row_of(state, way).back;
    const Status status = back.kind == K::none ? Status{} : make(host, place, back);
    if (back.kind == K::none || !status.ok()) {
      if (back.kind != K::none) failure.then(RunFailure::with_cause(back.failure, status.error));
      failure.then(RunFailure::plain(where_in(state)));
      failure.then(RunFailure::plain(texts::next_run_finishes));
      return;
    }
    state = back.after;
  }
  failure.then(RunFailure::plain(texts::swap_put_back));
}

// False when the first step failed where it has no failure of its own.
bool swap_by(Host& host, const Place& place, Way way) {
  SwapState state = S::idle;
  do {
    const Move& next = row_of(state, way).forward;
    const Status status = make(host, place, next);
    if (!status.ok()) {
      if (!next.failure) return false;
      RunFailure failure = RunFailure::with_cause(next.failure, status.error);
      put_back(host, place, state, way, failure);
      throw failure;
    }
    state = next.after;
  } while (state != S::idle);
  return true;
}

void exchange_or_walk(Host& host, const Place& place) {
  const ExchangeResult exchanged =
      host.files.exchange(place.path(database), place.path(backup));
  if (exchanged.outcome == ExchangeResult::Outcome::failed) {
    RunFailure failure = RunFailure::with_cause(texts::cant_swap, exchanged.error);
    failure.then(RunFailure::plain(texts::swap_put_back));
    throw failure;
  }
  if (exchanged.outcome == ExchangeResult::Outcome::unsupported && !swap_by(host, place, Way::second_name))
    swap_by(host, place, Way::renames);
}

// The backup is read whole before anything changes: one that cannot be
// read would otherwise become the database, and every later run would fail.
void read_backup(Host& host, const Place& place, const FileStatus& status) {
  OpenResult opened = host.files.open(place.path(backup), OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_read_backup, opened.error);
  InputStream file(std::move(opened.file));
  Bytes bytes(status.size);
  if (file.read_block(bytes.data(), bytes.size()) == bytes.size()) return;
  const ErrorCode cause = file.error() ? file.error_code() : host.files.input_output_error();
  throw RunFailure::with_cause(texts::cant_read_backup, cause);
}

// The backup must be a database too, or the swap would leave none under
// the database's name, and another file than the database.
FileStatus check_backup(Host& host, const Place& place, const FileStatus& current) {
  const std::string path = place.path(backup);
  if (!name_taken(host, path, texts::cant_read_backup)) throw RunFailure::plain(texts::no_backup_to_undo);
  const FileStatus status = host.files.status(path, Links::follow);
  if (!status.ok()) throw RunFailure::with_cause(texts::cant_read_backup, status.error);
  // A link that leads nowhere: the open says why.
  if (!status.exists()) throw RunFailure::with_cause(texts::cant_read_backup, host.files.open(path, OpenMode::read).error);
  geometry_of(status, {texts::backup_is_directory, texts::backup_size_implausible});
  // Swapping one file with itself would leave the database as it is and
  // say that the update was undone.
  if (status.identity == current.identity) throw RunFailure::plain(texts::backup_is_database);
  return status;
}

// --- a stopped swap ----------------------------------------------------------

void make_or_stop(const Status& status, const char* failure) {
  if (status.ok()) return;
  RunFailure f = RunFailure::with_cause(failure, status.error);
  f.then(RunFailure::plain(texts::next_run_finishes));
  throw f;
}

// No put back here: a move that fails leaves the next run to try again.
StoppedSwap recover(Host& host, const Place& place, SwapState state) {
  const Recovery recovery = recovery_of(state);
  if (recovery == Recovery::refuse) throw RunFailure::plain(texts::three_databases);
  while (state != S::idle) {
    const Row& row = row_of(state, Way::renames);
    const Move& m = recovery == Recovery::back ? row.back : row.forward;
    make_or_stop(make(host, place, m), m.failure);
    state = m.after;
  }
  return recovery == Recovery::back ? StoppedSwap::took_back : StoppedSwap::finished;
}

StoppedSwap finish_in(Host& host, const Place& place) {
  const std::unique_ptr<DirectoryLock> lock = lock_directory_of(host, place);
  // Another run may have finished it meanwhile.
  const SwapState state = state_in(host, place);
  if (state == S::idle) return StoppedSwap::none;
  host.session.hold_interrupts();
  const StoppedSwap done = recover(host, place, state);
  host.files.sync_directory(place.prefix);
  host.session.write_out(done == StoppedSwap::took_back ? texts::took_back_swap : texts::finished_swap);
  host.session.release_interrupts();
  return done;
}

}  // namespace

StoppedSwap finish_stopped_swap(Host& host, const std::string& given_prefix) {
  static_assert(files::swap.leftover == Leftover::finish_swap);
  const std::vector<Place> places = database_places(given_prefix);
  const std::optional<Located> found = find_in_places(host, places, database);
  const std::vector<Place> where = found ? std::vector<Place>{found->place} : places;
  StoppedSwap done = StoppedSwap::none;
  for (const Place& place : where)
    if (host.files.status(place.path(swap), Links::dont_follow).exists())
      done = std::max(done, finish_in(host, place));
  return done;
}

// A database of a size that no run accepts is swapped like any other: it
// stays as the backup, and nothing is deleted. Both names then stand for
// whole databases; a directory that cannot be flushed leaves nothing to
// undo.
void swap_with_backup(Host& host, const Place& place) {
  const std::unique_ptr<DirectoryLock> lock = lock_directory_of(host, place);
  const FileStatus current = host.files.status(place.path(database), Links::follow);
  if (!current.exists()) throw RunFailure::plain(texts::database_not_found);
  if (current.is_directory()) throw RunFailure::plain(texts::database_is_directory);
  read_backup(host, place, check_backup(host, place, current));
  host.session.hold_interrupts();
  exchange_or_walk(host, place);
  host.files.sync_directory(place.prefix);
  host.session.write_out(texts::swapped);
}

void restore_from_backup(Host& host, const std::string& given_prefix) {
  for (const Place& place : database_places(given_prefix)) {
    const std::unique_ptr<DirectoryLock> lock = lock_directory_of(host, place);
    const FileStatus status = host.files.status(place.path(backup), Links::follow);
    if (!status.exists() || !plausible_database(status)) continue;
    read_backup(host, place, status);
    host.session.hold_interrupts();
    const Status renamed = host.files.rename(place.path(backup), place.path(database), Replace::never);
    if (!renamed.ok()) throw RunFailure::with_cause(texts::cant_rename_backup_to_database, renamed.error);
    host.files.sync_directory(place.prefix);
    host.session.write_out(texts::restored);
    return;
  }
  throw RunFailure::plain(texts::database_not_found);
}

}  // namespace ovrank
