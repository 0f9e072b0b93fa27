#include "runs/export_run.h"

#include <array>

#include "files/name_list.h"
#include "host/stream.h"
#include "runs/failure.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

InputStream open_database(Host& host, const RunSettings& settings) {
  OpenResult opened = host.open(settings.database_path(), OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_open_database, opened.error);
  return InputStream(std::move(opened.file));
}

// The name of every occupied slot; the name field counts up to its 19th byte.
void copy_names(InputStream& database, OutputStream& list, const Geometry& geometry) {
  const std::size_t after_name_field = geometry.after_name_field();
  database.skip(geometry.prefix_area_size());
  for (int slot = 0; slot < slot_count; ++slot) {
    std::array<std::uint8_t, name_field_size> name_field{};
    database.read_block(name_field.data(), name_field.size());
    name_field[name_field_size - 1] = 0;
    if (!slot_is_empty(name_field.data())) write_name(list, slot_name(name_field.data()));
    database.skip(after_name_field);
  }
}

void finish_list(Host& host, OutputStream& list) {
  Status status = list.flush_to_storage();
  if (status.ok()) status = list.close();
  if (!status.ok()) throw RunFailure::with_cause(texts::error_creating_list, status.error);
  status = host.rename_file(new_list_path, list_path);
  if (!status.ok()) throw RunFailure::with_cause(texts::cant_create_list, status.error);
}

// A leftover of that name is never written through: it may be a link to
// any file.
OutputStream create_new_list(Host& host) {
  const Status removed = host.remove_leftover(new_list_path);
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_create_list, removed.error);
  OpenResult created = host.open(new_list_path, OpenMode::create_new);
  if (!created.file) throw RunFailure::with_cause(texts::cant_create_list, created.error);
  return OutputStream(std::move(created.file));
}

}  // namespace

void write_list(Host& host, const RunSettings& settings) {
  InputStream database = open_database(host, settings);
  OutputStream list = create_new_list(host);
  try {
    host.write_out(texts::scanning);
    copy_names(database, list, settings.geometry);
    if (database.error()) throw RunFailure::plain(texts::error_reading_database);
    if (list.error()) throw RunFailure::plain(texts::error_writing_list);
    finish_list(host, list);
  } catch (const RunFailure&) {
    // A partial list must not survive: the next run would take it for the
    // user's edit.
    list.close();
    host.remove_file(new_list_path);
    throw;
  }
}

void run_export(Host& host, const RunSettings& settings) {
  write_list(host, settings);
  host.write_out(texts::export_closing);
}

}  // namespace ovrank
