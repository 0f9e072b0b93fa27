#include "runs/export_run.h"

#include <array>

#include "files/name_list.h"
#include "host/stream.h"
#include "runs/failure.h"

namespace ovrank {

namespace {

const char* const closing_text =
    "\n"
    "SATNAMES.LST has been created.  Edit SATNAMES.LST with any text\n"
    "editor that creates plain ASCII files.  Rearrange the names in\n"
    "SATNAMES.LST to suit your needs, but make sure there is exactly\n"
    "one name on each line.  Then run this program again to incorporate\n"
    "the changes in the Orvessa satellite database.\n";

InputStream open_database(Host& host, const RunSettings& settings) {
  OpenResult opened = host.open(settings.database_path(), OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause("Can't open OV.ORB", opened.error);
  return InputStream(std::move(opened.file));
}

// The name of every occupied slot; the name field counts up to its 19th byte.
void copy_names(InputStream& database, OutputStream& list, const Geometry& geometry) {
  database.skip(geometry.prefix_area_size());
  for (int slot = 0; slot < slot_count; ++slot) {
    std::array<std::uint8_t, name_field_size> name_field{};
    database.read_block(name_field.data(), name_field.size());
    name_field[name_field_size - 1] = 0;
    if (!slot_is_empty(name_field.data())) write_name(list, slot_name(name_field.data()));
    database.skip(geometry.record_length - name_field_size);
  }
}

void finish_list(Host& host, OutputStream& list) {
  Status status = list.flush_to_storage();
  if (status.ok()) status = list.close();
  if (!status.ok()) throw RunFailure::with_cause("Error creating SATNAMES.LST", status.error);
  status = host.rename_file(new_list_path, list_path);
  if (!status.ok()) throw RunFailure::with_cause("Can't create SATNAMES.LST", status.error);
}

}  // namespace

void run_export(Host& host, const RunSettings& settings) {
  InputStream database = open_database(host, settings);
  OpenResult created = host.open(new_list_path, OpenMode::write);
  if (!created.file) throw RunFailure::with_cause("Can't create SATNAMES.LST", created.error);
  OutputStream list(std::move(created.file));
  try {
    host.write_out("Scanning OV.ORB, and creating SATNAMES.LST ...\n");
    copy_names(database, list, settings.geometry);
    if (database.error()) throw RunFailure::plain("Error reading OV.ORB");
    if (list.error()) throw RunFailure::plain("Error writing SATNAMES.LST");
    finish_list(host, list);
  } catch (const RunFailure&) {
    // A partial list must not survive: the next run would take it for the
    // user's edit.
    list.close();
    host.remove_file(new_list_path);
    throw;
  }
  host.write_out(closing_text);
}

}  // namespace ovrank
