// The list's guard, and the steps that write or remove the list.

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/stream.h"
#include "runs/steps.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

const std::string list_path = files::list.name;
const std::string new_list_path = files::new_list.name;

// The list's text: the name of every occupied slot, the name field counted
// up to its 19th byte, in slot order.
std::string list_text(const Database& database) {
  const Geometry& geometry = database.geometry;
  std::string text;
  text.reserve(slot_count * longest_list_line);
  const std::uint8_t* field = database.bytes.data() + geometry.prefix_area_size();
  for (int slot = 0; slot < slot_count; ++slot, field += geometry.record_length) {
    const std::size_t length = std::min(stored_name_length(field), max_name_length);
    if (length > 0) append_list_line(text, {reinterpret_cast<const char*>(field), length});
  }
  return text;
}

std::string list_text(const std::vector<ListName>& names) {
  std::string text;
  text.reserve(names.size() * longest_list_line);
  for (const ListName& name : names) append_list_line(text, name.view());
  return text;
}

// A file that is only ever being written is created anew: a leftover of its
// name is removed first, and never written through, since it may be a link
// to any file.
OutputStream create_new_list(Host& host) {
  static_assert(files::new_list.leftover == Leftover::removed);
  const Status removed = host.files.remove(new_list_path, IfMissing::ok);
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_create_list, removed.error);
  OpenResult created = host.files.open(new_list_path, OpenMode::create_new);
  if (!created.file) throw RunFailure::with_cause(texts::cant_create_list, created.error);
  return OutputStream(std::move(created.file));
}

// A partial list must not survive: the next run would take it for the
// user's edit.
void discard_new_list(Host& host, OutputStream& list) {
  list.close();
  host.files.remove(new_list_path, IfMissing::fail);
}

void write_new_list(OutputStream& list, const std::string& text) {
  list.write_block(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (list.error()) throw RunFailure::plain(texts::error_writing_list);
  Status status = list.flush_to_storage();
  if (status.ok()) status = list.close();
  if (!status.ok()) throw RunFailure::with_cause(texts::error_creating_list, status.error);
}

// The new list takes its name only once it is written, flushed and closed,
// and the name is made durable: the run is to say that the list is there.
// A directory that cannot be flushed leaves nothing to undo.
void name_new_list(Host& host, Replace replace) {
  const Status renamed = host.files.rename(new_list_path, list_path, replace);
  if (!renamed.ok()) throw RunFailure::with_cause(texts::cant_create_list, renamed.error);
  host.files.sync_directory("");
}

// The list of the database's names; before_naming runs just before it
// takes its name.
template <typename BeforeNaming>
void write_exported_list(Host& host, const Place& place, BeforeNaming before_naming) {
  OpenDatabase opened = open_database(host, place);
  OutputStream list = create_new_list(host);
  try {
    host.session.write_out(texts::scanning);
    const Database database = read_database(host, std::move(opened), ReadFailure::plain);
    write_new_list(list, list_text(database));
    before_naming();
    name_new_list(host, Replace::never);
  } catch (...) {
    discard_new_list(host, list);
    throw;
  }
}

}  // namespace

ListGuard ListGuard::of_exported_list(Host& host) {
  host.session.remove_when_stopped(list_path);
  return ListGuard(host, true);
}

ListGuard::ListGuard(ListGuard&& other) noexcept : host_(other.host_), exported_(other.exported_) {
  other.exported_ = false;
}

// A destructor must not throw: a test's fault that stops the run dead in
// the removal is the end of the run anyway.
ListGuard::~ListGuard() {
  if (!exported_) return;
  try {
    remove();
  } catch (...) {
  }
}

void ListGuard::keep() {
  if (!exported_) return;
  exported_ = false;
  host_->session.remove_when_stopped("");
}

// The removal is made durable before the run says that nothing was
// changed: a list that came back after a power cut would be applied by the
// next plain run.
Status ListGuard::remove() {
  exported_ = false;
  const Status removed = host_->files.remove(list_path, IfMissing::ok);
  host_->session.remove_when_stopped("");
  if (removed.ok()) host_->files.sync_directory("");
  return removed;
}

RunFailure ListGuard::discard(RunFailure failure) {
  if (!exported_) return failure;
  const Status removed = remove();
  if (!removed.ok()) failure.then(RunFailure::with_cause(texts::cant_delete_list, removed.error));
  failure.then(RunFailure::plain(texts::declined));
  return failure;
}

RunFailure ListGuard::after_failed_edit(RunFailure failure) const {
  if (!exported_) failure.then(RunFailure::plain(texts::list_kept_unchanged));
  return failure;
}

void export_list(Host& host, const Place& place) { write_exported_list(host, place, [] {}); }

// The guard is armed before the list takes its name: a stop signal right
// after the rename finds the list to remove.
ListGuard export_list_to_edit(Host& host, const Place& place) {
  std::optional<ListGuard> guard;
  try {
    write_exported_list(host, place, [&] { guard.emplace(ListGuard::of_exported_list(host)); });
  } catch (...) {
    if (guard) guard->keep();
    throw;
  }
  return std::move(*guard);
}

void write_arranged_list(Host& host, const std::vector<ListName>& names) {
  OutputStream list = create_new_list(host);
  try {
    write_new_list(list, list_text(names));
    name_new_list(host, Replace::allowed);
  } catch (...) {
    discard_new_list(host, list);
    throw;
  }
}

void call_off(Host& host, ListGuard& list, const char* why) {
  host.session.write_out(why);
  list.keep();
  const Status removed = host.files.remove(list_path, IfMissing::fail);
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_delete_list, removed.error);
  host.files.sync_directory("");
  host.session.write_out(texts::list_deleted);
}

}  // namespace ovrank
