#include "runs/export_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "files/name_list.h"
#include "host/stream.h"
#include "runs/failure.h"
#include "runs/inputs.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The list's text: the name of every occupied slot, the name field counted
// up to its 19th byte, in slot order.
class ListText {
 public:
  ListText(const Bytes& database, const Geometry& geometry) {
    const std::size_t record = geometry.record_length;
    const std::uint8_t* field = database.data() + geometry.prefix_area_size();
    for (int slot = 0; slot < slot_count; ++slot, field += record) {
      const std::size_t length = std::min(stored_name_length(field), max_name_length);
      if (length > 0)
        size_ += put_list_line(chars_.data() + size_,
                               std::string_view(reinterpret_cast<const char*>(field), length));
    }
  }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(chars_.data()); }
  std::size_t size() const { return size_; }

 private:
  std::array<char, slot_count * longest_list_line> chars_;
  std::size_t size_ = 0;
};

// The list takes its name only when it is complete: a new one, or in one
// step in place of the one that stands there.
void finish_list(Host& host, OutputStream& list, bool replacing) {
  Status status = list.flush_to_storage();
  if (status.ok()) status = list.close();
  if (!status.ok()) throw RunFailure::with_cause(texts::error_creating_list, status.error);
  status = replacing ? host.files.replace_file(new_list_path, list_path)
                     : host.files.rename_file(new_list_path, list_path);
  if (!status.ok()) throw RunFailure::with_cause(texts::cant_create_list, status.error);
}

// A partial list must not survive: the next run would take it for the
// user's edit.
void discard_new_list(Host& host, OutputStream& list) {
  list.close();
  host.files.remove_file(new_list_path);
}

// A leftover of that name is never written through: it may be a link to
// any file.
OutputStream create_new_list(Host& host) {
  const Status removed = host.files.remove_leftover(new_list_path);
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_create_list, removed.error);
  OpenResult created = host.files.open(new_list_path, OpenMode::create_new);
  if (!created.file) throw RunFailure::with_cause(texts::cant_create_list, created.error);
  return OutputStream(std::move(created.file));
}

}  // namespace

void write_list(Host& host, const RunSettings& settings) {
  InputStream database =
      open_database_file(host, settings.database_path(), texts::cant_open_database);
  OutputStream list = create_new_list(host);
  try {
    host.session.write_out(texts::scanning);
    Bytes bytes(settings.geometry.database_size);
    if (read_database_bytes(host, database, bytes) != 0)
      throw RunFailure::plain(texts::error_reading_database);
    const ListText text(bytes, settings.geometry);
    list.write_block(text.data(), text.size());
    if (list.error()) throw RunFailure::plain(texts::error_writing_list);
    finish_list(host, list, false);
  } catch (...) {
    discard_new_list(host, list);
    throw;
  }
}

void replace_list(Host& host, const std::vector<ListName>& names) {
  OutputStream list = create_new_list(host);
  try {
    std::array<char, longest_list_line> line;
    for (const ListName& name : names)
      list.write_block(reinterpret_cast<const std::uint8_t*>(line.data()),
                       put_list_line(line.data(), name.view()));
    if (list.error()) throw RunFailure::plain(texts::error_writing_list);
    finish_list(host, list, true);
  } catch (...) {
    discard_new_list(host, list);
    throw;
  }
}

void run_export(Host& host, const RunSettings& settings) {
  write_list(host, settings);
  host.session.write_out(texts::export_closing);
}

}  // namespace ovrank
