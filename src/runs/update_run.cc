#include "runs/update_run.h"

#include <optional>

#include "files/name_list.h"
#include "host/stream.h"
#include "runs/failure.h"
#include "runs/rewrite.h"

namespace ovrank {

namespace {

std::vector<std::uint8_t> obtain(Host& host, std::size_t size) {
  std::vector<std::uint8_t> buffer;
  if (!host.obtain_memory(buffer, size))
    throw RunFailure::plain("Couldn't get enough memory to hold the database.\n");
  return buffer;
}

InputStream open_list(Host& host) {
  OpenResult opened = host.open(list_path, OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause("Can't read SATNAMES.LST", opened.error);
  return InputStream(std::move(opened.file));
}

// At most 198 names, each long line warned about as it is read.
std::vector<std::string> read_names(Host& host, InputStream& list) {
  NameListReader reader(list);
  std::vector<std::string> names;
  while (names.size() < static_cast<std::size_t>(max_list_names)) {
    ListEntry entry = reader.read_name();
    if (entry.kind == ListEntry::Kind::failed)
      throw RunFailure::with_cause("Can't read SATNAMES.LST", entry.error);
    if (entry.kind == ListEntry::Kind::end) break;
    if (entry.long_line) host.write_err(long_line_warning(entry.name));
    names.push_back(std::move(entry.name));
  }
  return names;
}

// Reads exactly size bytes; a short read is a failure too, since the size
// was measured at start-up.
void read_exactly(Host& host, InputStream& stream, std::uint8_t* data, std::size_t size,
                  const char* message) {
  if (stream.read_block(data, size) == size) return;
  throw RunFailure::with_cause(message, stream.error() ? stream.error_code()
                                                       : host.input_output_error());
}

// Without an earlier backup, the file system must have room for a new
// database beside the old one.
void retire_old_backup(Host& host, const RunSettings& settings) {
  const PresenceResult backup = host.presence(settings.backup_path());
  if (backup.presence == Presence::unknown)
    throw RunFailure::with_cause("Couldn't get rid of old OVORB.BAK file", backup.error);
  if (backup.presence == Presence::present) {
    const Status removed = host.remove_file(settings.backup_path());
    if (!removed.ok())
      throw RunFailure::with_cause("Couldn't get rid of old OVORB.BAK file", removed.error);
    return;
  }
  const SpaceResult space = host.free_space(settings.directory_prefix);
  if (!space.ok()) throw RunFailure::plain("Bad drive designator in ORVESSA path.");
  if (settings.geometry.database_size > space.free_bytes)
    throw RunFailure::plain("Not enough free disk space to create backup file.  Aborting.");
}

// The rebuild from the moment the database has become the backup. Any
// failure here is undone by the caller.
class Rebuild {
 public:
  Rebuild(Host& host, const RunSettings& settings) : host_(host), settings_(settings) {}

  SlotUse run(InputStream& list, std::vector<std::uint8_t>& blank_record,
              std::vector<std::uint8_t>& old_slots, std::vector<std::uint8_t>& image) {
    InputStream backup = open_backup();
    create_new_database();
    host_.write_out("Updating the Orvessa satellite database ...\n\n");
    const Geometry& geometry = settings_.geometry;
    image.resize(geometry.prefix_area_size());
    read_exactly(host_, backup, image.data(), image.size(), "Error reading OVORB.BAK");
    read_exactly(host_, backup, old_slots.data(), old_slots.size(), "Error reading OVORB.BAK");
    const std::vector<std::string> names = read_names(host_, list);
    const SlotUse use = rewrite_in_list_order(geometry, old_slots, blank_record, names, &image);
    write_new_database(image);
    return use;
  }

  // Puts the old database back under its own name and removes the partial
  // new one; what fails here is added to the failure.
  void undo(RunFailure& failure) {
    if (new_database_) new_database_->close();
    if (created_) host_.remove_file(settings_.new_database_path());
    const Status back = host_.rename_file(settings_.backup_path(), settings_.database_path());
    if (!back.ok())
      failure.then(RunFailure::with_cause("Couldn't rename OVORB.BAK back to OV.ORB", back.error));
  }

 private:
  InputStream open_backup() {
    OpenResult opened = host_.open(settings_.backup_path(), OpenMode::read);
    if (!opened.file)
      throw RunFailure::with_cause("Renamed OV.ORB to OVORB.BAK, but then couldn't read it",
                                   opened.error);
    return InputStream(std::move(opened.file));
  }

  void create_new_database() {
    OpenResult opened = host_.open(settings_.new_database_path(), OpenMode::write);
    if (!opened.file)
      throw RunFailure::with_cause("Renamed OV.ORB to OVORB.BAK, but couldn't make a new OV.ORB",
                                   opened.error);
    created_ = true;
    new_database_.emplace(std::move(opened.file));
  }

  void write_new_database(const std::vector<std::uint8_t>& image) {
    OutputStream& out = *new_database_;
    out.write_block(image.data(), image.size());
    if (out.error()) throw RunFailure::with_cause("Error writing new OV.ORB file", out.error_code());
    Status status = out.flush_to_storage();
    if (status.ok()) status = out.close();
    if (status.ok()) status = host_.rename_file(settings_.new_database_path(), settings_.database_path());
    if (!status.ok()) throw RunFailure::with_cause("Error creating new OV.ORB file", status.error);
    created_ = false;
    // The new database is complete and in place; a directory that cannot be
    // flushed leaves nothing to undo.
    host_.sync_directory(settings_.directory_prefix);
  }

  Host& host_;
  const RunSettings& settings_;
  std::optional<OutputStream> new_database_;
  bool created_ = false;
};

void delete_list(Host& host, InputStream& list) {
  list.close();
  const Status removed = host.remove_file(list_path);
  if (removed.ok())
    host.write_out("SATNAMES.LST file has been deleted.\n");
  else
    host.write_err(RunFailure::with_cause("Couldn't delete SATNAMES.LST", removed.error).render(host));
}

}  // namespace

void run_update(Host& host, const RunSettings& settings) {
  const Geometry& geometry = settings.geometry;
  std::vector<std::uint8_t> blank_record = obtain(host, geometry.record_length);
  std::vector<std::uint8_t> old_slots = obtain(host, geometry.slot_area_size);
  // The new database is put together in memory; its room is taken now, so
  // that a shortage shows before any file is touched.
  std::vector<std::uint8_t> image = obtain(host, geometry.rebuilt_size());
  image.clear();
  store_blank_defaults(blank_record);
  InputStream list = open_list(host);
  retire_old_backup(host, settings);
  const Status renamed = host.rename_file(settings.database_path(), settings.backup_path());
  if (!renamed.ok())
    throw RunFailure::with_cause("Couldn't rename OV.ORB to OVORB.BAK", renamed.error);

  Rebuild rebuild(host, settings);
  SlotUse use;
  try {
    use = rebuild.run(list, blank_record, old_slots, image);
  } catch (RunFailure& failure) {
    rebuild.undo(failure);
    throw;
  }
  host.write_out(change_report(geometry, old_slots, use) + "\nOV.ORB has been updated.\n");
  delete_list(host, list);
}

void run_preview(Host& host, const RunSettings& settings) {
  const Geometry& geometry = settings.geometry;
  InputStream list = open_list(host);
  OpenResult opened = host.open(settings.database_path(), OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause("Can't open OV.ORB", opened.error);
  InputStream database(std::move(opened.file));
  std::vector<std::uint8_t> old_slots(geometry.slot_area_size);
  database.skip(geometry.prefix_area_size());
  read_exactly(host, database, old_slots.data(), old_slots.size(), "Error reading OV.ORB");
  const std::vector<std::string> names = read_names(host, list);
  std::vector<std::uint8_t> blank_record(geometry.record_length);
  const SlotUse use = rewrite_in_list_order(geometry, old_slots, blank_record, names, nullptr);
  host.write_out(change_report(geometry, old_slots, use) + "\nDry run: nothing was changed.\n");
}

}  // namespace ovrank
