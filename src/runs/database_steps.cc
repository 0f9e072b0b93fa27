// The steps that read the list and the database, and what the preview and
// the forecast make of them.

#include <algorithm>
#include <cstring>

#include "host/stream.h"
#include "runs/rewrite.h"
#include "runs/steps.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

ListNames read_names(InputStream& list) {
  NameListReader reader(list);
  if (reader.read_start() == NameListReader::Start::utf16)
    throw RunFailure::plain(texts::list_is_utf16);
  ListNames read;
  read.names.reserve(max_list_names);
  while (read.names.size() < static_cast<std::size_t>(max_list_names)) {
    ListEntry entry = reader.read_name();
    if (entry.kind == ListEntry::Kind::failed)
      throw RunFailure::with_cause(texts::cant_read_list, entry.error);
    if (entry.kind == ListEntry::Kind::end) break;
    if (entry.long_line) read.warnings += texts::fill(texts::long_line, {entry.name});
    read.names.push_back(entry.name);
  }
  return read;
}

bool same_bytes(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool holds_a_name(const std::vector<ListName>& names) {
  return std::any_of(names.begin(), names.end(), [](const ListName& n) { return !n.empty(); });
}

std::vector<Mark> marks_of(const SlotUse& use, std::size_t lines) {
  std::vector<Mark> marks(lines, Mark::unread);
  std::vector<bool> used(slot_count, false);
  for (std::size_t i = 0; i < use.line_slots.size(); ++i) {
    const int k = use.line_slots[i];
    if (k == SlotUse::no_slot) {
      marks[i] = Mark::dummy;
      continue;
    }
    marks[i] = used[static_cast<std::size_t>(k)] ? Mark::duplicate : Mark::copied;
    used[static_cast<std::size_t>(k)] = true;
  }
  return marks;
}

// Satellites no line names, and those that several lines name, in slot
// order, as the report lists them.
void count_slots(Outcome& outcome, const Database& database, const SlotUse& use) {
  const Geometry& geometry = database.geometry;
  const std::uint8_t* field = database.bytes.data() + geometry.prefix_area_size();
  for (int k = 0; k < slot_count; ++k, field += geometry.record_length) {
    if (slot_is_empty(field)) continue;
    const int uses = use.use_count[static_cast<std::size_t>(k)];
    if (uses > 1) ++outcome.duplicated;
    if (uses > 0) continue;
    ++outcome.deleted;
    outcome.deleted_names.emplace_back(reinterpret_cast<const char*>(field),
                                       stored_name_length(field));
  }
}

// The list is let go as soon as it is read: some hosts refuse to remove a
// file that is open, and nothing reads it again.
ListNames read_open_list(std::unique_ptr<File> file) {
  InputStream list(std::move(file));
  ListNames names = read_names(list);
  list.close();
  return names;
}

}  // namespace


std::optional<ListNames> read_list_if_there(Host& host) {
  OpenResult opened = host.files.open(files::list.name, OpenMode::read);
  if (opened.file) return read_open_list(std::move(opened.file));
  const FileStatus status = host.files.status(files::list.name, Links::dont_follow);
  if (status.ok() && !status.exists()) return std::nullopt;
  throw RunFailure::with_cause(texts::cant_read_list, opened.error);
}

ListNames read_list(Host& host) {
  OpenResult opened = host.files.open(files::list.name, OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_read_list, opened.error);
  return read_open_list(std::move(opened.file));
}

OpenDatabase open_database(Host& host, const Place& place) {
  const std::string path = place.path(files::database);
  OpenResult opened = host.files.open(path, OpenMode::read);
  if (!opened.file) {
    const FileStatus status = host.files.status(path, Links::follow);
    if (status.ok() && !status.exists()) throw RunFailure::plain(texts::database_not_found);
    throw RunFailure::with_cause(texts::cant_open_database, opened.error);
  }
  const FileStatus status = opened.file->status();
  if (!status.ok()) throw RunFailure::with_cause(texts::cant_open_database, status.error);
  const Geometry geometry = database_geometry(status);
  return {std::move(opened.file), status, geometry};
}

// A read that fails, or that comes up short of the size that was measured,
// gives its cause: the host's text for an input/output error where there is
// none.
Database read_database(Host& host, OpenDatabase opened, ReadFailure told) {
  Database database{opened.geometry, opened.status, Bytes(opened.geometry.database_size)};
  InputStream file(std::move(opened.file));
  if (file.read_block(database.bytes.data(), database.bytes.size()) == database.bytes.size())
    return database;
  if (told == ReadFailure::plain) throw RunFailure::plain(texts::error_reading_database);
  const ErrorCode cause = file.error() ? file.error_code() : host.files.input_output_error();
  throw RunFailure::with_cause(texts::error_reading_database, cause);
}

bool FilesRead::same_as(const Database& database_now, const ListNames& list_now) const {
  return same_bytes(database.bytes, database_now.bytes) && list == list_now;
}

namespace {

// The list before the database: a list that cannot be read is reported
// before anything of the database, and the warnings about long lines only
// once both were read.
FilesRead read_files(Host& host, const Place& place) {
  ListNames list = read_list(host);
  Database database = read_database(host, open_database(host, place), ReadFailure::with_cause);
  return FilesRead{std::move(database), std::move(list)};
}

}  // namespace

Report report_update(Host& host, const Place& place) {
  FilesRead files = read_files(host, place);
  const Geometry geometry = files.database.geometry;
  const Rebuilt rebuilt = rebuild(geometry, std::move(files.database.bytes), files.list.names);
  return {change_report(geometry, rebuilt), std::move(files.list.warnings)};
}

Preview preview_update(Host& host, const Place& place) {
  Preview preview{read_files(host, place), "", false, false};
  const FilesRead& files = preview.files;
  const Rebuilt rebuilt = rebuild(files.database.geometry, files.database.bytes.copy(), files.list.names);
  preview.report = change_report(files.database.geometry, rebuilt);
  preview.names_listed = holds_a_name(files.list.names);
  preview.unchanged = same_bytes(rebuilt.image, files.database.bytes);
  return preview;
}

Outcome forecast(const FilesRead& files, const std::vector<std::string>& names) {
  const std::vector<ListName> listed(names.begin(), names.end());
  const Rebuilt rebuilt = rebuild(files.database.geometry, files.database.bytes.copy(), listed);
  Outcome outcome;
  outcome.marks = marks_of(rebuilt.use, names.size());
  outcome.copied = rebuilt.use.copied_count;
  outcome.dummies = rebuilt.use.dummy_count;
  count_slots(outcome, files.database, rebuilt.use);
  return outcome;
}

}  // namespace ovrank
