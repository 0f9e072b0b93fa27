#include "runs/runs.h"

#include "runs/swap.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// The question will need a terminal; without one, neither the export nor
// the editor is worth starting (an editor there may hang, or fill the
// output with screen codes).
void refuse_without_terminal(Host& host, const EditOptions& options, bool list_present) {
  if (options.assume_yes || options.dry_run || host.session.has_terminal()) return;
  RunFailure failure = RunFailure::plain(texts::no_terminal);
  if (list_present) failure.then(RunFailure::plain(options.list_kept));
  throw failure;
}

ListGuard list_to_edit(Host& host, const Place& place, bool list_present) {
  return list_present ? ListGuard::of_users_list(host) : export_list_to_edit(host, place);
}

// What follows an edit, by the editor or by the arranger: the update called
// off, nothing to change, or the report of the files as they are now, and
// the update once it is confirmed. Only what the report shows is applied.
void review_and_apply(Host& host, const Place& place, const EditOptions& options, ListGuard& list) {
  const Preview preview = preview_update(host, place);
  if (!preview.files.list.warnings.empty()) host.session.write_err(preview.files.list.warnings);
  if (!preview.names_listed) return call_off(host, list, texts::list_holds_no_names);
  if (preview.unchanged) return call_off(host, list, texts::already_in_order);
  host.session.write_out(preview.report);
  if (options.dry_run) {
    list.keep();
    host.session.write_out(std::string(texts::dry_run_done) + options.list_kept);
    return;
  }
  host.session.write_out("\n");
  if (!options.assume_yes) confirm(host, preview, options, list);
  std::optional<UpdateInputs> inputs = read_under_lock(host, place);
  same_files_as_reported(inputs, preview.files, options, list);
  apply_update(host, std::move(*inputs), list);
}

void export_and_explain(Host& host, const Place& place) {
  export_list(host, place);
  host.session.write_out(texts::export_closing);
}

}  // namespace

void run_export(Host& host, const Place& place) { export_and_explain(host, place); }

void run_update(Host& host, const Place& place) {
  std::optional<UpdateInputs> inputs = read_under_lock(host, place);
  if (!inputs) return export_and_explain(host, place);
  ListGuard list = ListGuard::of_users_list(host);
  apply_update(host, std::move(*inputs), list);
}

void run_dry_run(Host& host, const Place& place) {
  const Report report = report_update(host, place);
  if (!report.warnings.empty()) host.session.write_err(report.warnings);
  host.session.write_out(report.lines + texts::dry_run_done);
}

void run_edit(Host& host, const Place& place, bool list_present, EditOptions options) {
  options.list_kept = texts::list_kept_for_later;
  refuse_without_terminal(host, options, list_present);
  ListGuard list = list_to_edit(host, place, list_present);
  list.guard([&] {
    edit_with_editor(host, list);
    review_and_apply(host, place, options, list);
  });
}

void run_arrange(Host& host, const Place& place, bool list_present, EditOptions options) {
  options.list_kept = texts::list_kept_for_arranging;
  if (!host.session.has_terminal()) throw RunFailure::plain(texts::no_terminal_to_arrange);
  ListGuard list = list_to_edit(host, place, list_present);
  list.guard([&] {
    arrange_on_screen(host, place, options, list);
    review_and_apply(host, place, options, list);
  });
}

void run_undo(Host& host, const std::string& given_prefix) {
  const std::optional<Located> found = locate_database(host, given_prefix);
  if (!found) return restore_from_backup(host, given_prefix);
  swap_with_backup(host, found->place);
}

}  // namespace ovrank
