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

Bytes read_database(Host& host, const RunSettings& settings) {
  InputStream file = open_database_file(host, settings.database_path(), texts::cant_open_database);
  Bytes bytes(settings.geometry.database_size);
  if (const ErrorCode cause = read_database_bytes(host, file, bytes))
    throw RunFailure::with_cause(texts::error_reading_database, cause);
  return bytes;
}

// The rebuild on a copy of the database: it renames the slots it uses.
void rebuild(Preview& preview) {
  const Geometry& geometry = preview.settings.geometry;
  const Bytes& current = preview.basis.database;
  Bytes old_database(current.size());
  std::memcpy(old_database.data(), current.data(), current.size());
  Bytes blank_record(geometry.record_length);
  make_blank_record(blank_record);
  Bytes image(geometry.rebuilt_size());
  preview.use = rewrite_in_list_order(
      RewriteRequest{geometry, old_database.data(), blank_record.data(), preview.basis.list.names},
      image.data());
  preview.unchanged = same_bytes(image, current);
  ReportText report;
  append_change_report(report, geometry, old_database.data(), preview.use);
  preview.report = std::string(report.view());
}

}  // namespace

bool Basis::same_as(const Bytes& database_now, const ListNames& list_now) const {
  return same_bytes(database, database_now) && list == list_now;
}

Preview preview_update(Host& host, const RunSettings& found) {
  Preview preview;
  preview.settings = found;
  preview.settings.geometry = measure_database(host, found.database_path()).geometry;
  InputStream list = open_list(host);
  preview.basis.list = read_list_names(list);
  list.close();
  preview.basis.database = read_database(host, preview.settings);
  preview.names_listed = holds_a_name(preview.basis.list.names);
  rebuild(preview);
  return preview;
}

void run_preview(Host& host, const RunSettings& settings) {
  const Preview preview = preview_update(host, settings);
  const std::string& warnings = preview.basis.list.warnings;
  if (!warnings.empty()) host.session.write_err(warnings);
  host.session.write_out(preview.report + texts::dry_run_done);
}

}  // namespace ovrank
