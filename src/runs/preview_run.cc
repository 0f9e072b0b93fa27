#include "runs/preview_run.h"

#include <algorithm>
#include <cstring>

#include "runs/measure.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

bool same_bytes(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool holds_a_name(const std::vector<ListName>& names) {
  return std::any_of(names.begin(), names.end(), [](const ListName& n) { return !n.empty(); });
}

// The list is let go before the database is read.
ListNames read_whole_list(Host& host) {
  InputStream list = open_list(host);
  return read_list_names(list);
}

Bytes read_database(Host& host, const RunSettings& settings) {
  Bytes bytes(settings.geometry.database_size);
  read_whole_database(host, settings.database_path(), bytes);
  return bytes;
}

// The rebuild on a copy of the database, which it renames where its slots
// are used; the copy and the new database stay for the caller to read.
struct Rebuilt {
  Bytes old_database;
  Bytes image;
  SlotUse use;
};

Bytes copy_of(const Bytes& bytes) {
  Bytes copy(bytes.size());
  std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}

Rebuilt rebuild(const Geometry& geometry, Bytes old_database, const std::vector<ListName>& names) {
  Rebuilt rebuilt{std::move(old_database), Bytes(geometry.rebuilt_size()), {}};
  Bytes blank_record(geometry.record_length);
  make_blank_record(blank_record);
  rebuilt.use = rewrite_in_list_order(
      RewriteRequest{geometry, rebuilt.old_database.data(), blank_record.data(), names},
      rebuilt.image.data());
  return rebuilt;
}

// A report for the eyes only rebuilds on the bytes as read; one that a
// confirmation may follow keeps them as they were, to be found again.
void report(Preview& preview, PreviewFor use) {
  const Geometry& geometry = preview.settings.geometry;
  Bytes& current = preview.basis.database;
  const bool keep = use == PreviewFor::confirmation;
  Bytes working = keep ? copy_of(current) : std::move(current);
  const Rebuilt rebuilt = rebuild(geometry, std::move(working), preview.basis.list.names);
  preview.use = rebuilt.use;
  // Only a kept database is still there to compare with.
  if (keep) preview.unchanged = same_bytes(rebuilt.image, preview.basis.database);
  ReportText text;
  append_change_report(text, geometry, rebuilt.old_database.data(), preview.use);
  preview.report = std::string(text.view());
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
void count_slots(Outcome& outcome, const Geometry& geometry, const Bytes& database,
                 const SlotUse& use) {
  const std::uint8_t* field = database.data() + geometry.prefix_area_size();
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

}  // namespace

bool Basis::same_as(const Bytes& database_now, const ListNames& list_now) const {
  return same_bytes(database, database_now) && list == list_now;
}

Preview preview_update(Host& host, const RunSettings& found, PreviewFor use) {
  Preview preview;
  preview.settings = found;
  preview.settings.geometry = measure_database(host, found.database_path()).geometry;
  preview.basis.list = read_whole_list(host);
  preview.basis.database = read_database(host, preview.settings);
  preview.names_listed = holds_a_name(preview.basis.list.names);
  report(preview, use);
  return preview;
}

Outcome outcome_of(const Preview& preview, const std::vector<std::string>& names) {
  std::vector<ListName> listed(names.begin(), names.end());
  const Geometry& geometry = preview.settings.geometry;
  const Rebuilt rebuilt = rebuild(geometry, copy_of(preview.basis.database), listed);
  Outcome outcome;
  outcome.marks = marks_of(rebuilt.use, names.size());
  outcome.copied = rebuilt.use.copied_count;
  outcome.dummies = rebuilt.use.dummy_count;
  count_slots(outcome, geometry, preview.basis.database, rebuilt.use);
  return outcome;
}

void run_preview(Host& host, const RunSettings& settings) {
  const Preview preview = preview_update(host, settings, PreviewFor::report);
  const std::string& warnings = preview.basis.list.warnings;
  if (!warnings.empty()) host.session.write_err(warnings);
  host.session.write_out(preview.report + texts::dry_run_done);
}

}  // namespace ovrank
