#include "runs/arrange_run.h"

#include <memory>
#include <string>
#include <vector>

#include "arrange/arranger.h"
#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/preview_run.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

int satellites_in(const Preview& preview) {
  const Geometry& geometry = preview.settings.geometry;
  const std::uint8_t* field = preview.basis.database.data() + geometry.prefix_area_size();
  int count = 0;
  for (int k = 0; k < slot_count; ++k, field += geometry.record_length)
    if (!slot_is_empty(field)) ++count;
  return count;
}

// Why the arranger ended without a list, as a failure of the edit.
RunFailure failure_of(const ArrangeResult& result) {
  switch (result.kind) {
    case ArrangeResult::Kind::stopped:
      return RunFailure::plain(
          texts::fill(texts::arranger_stopped, {std::to_string(result.signal)}));
    case ArrangeResult::Kind::failed:
      return result.error ? RunFailure::with_cause(texts::terminal_failed, result.error)
                          : RunFailure::plain(texts::terminal_closed);
    default:
      return RunFailure::plain(texts::arranger_quit);
  }
}

// The names as the list gives them, arranged on the screen, and written
// back once the user is done.
Preview read_list(Host& host, const RunSettings& settings, bool exported) {
  try {
    return preview_update(host, settings, PreviewFor::confirmation);
  } catch (...) {
    throw failure_after_edit(host, failure_of_current_exception(), exported);
  }
}

void arrange_list(Host& host, const RunSettings& settings, bool exported,
                  const EditOptions& options) {
  const Preview before = read_list(host, settings, exported);
  ArrangeRequest request;
  for (const ListName& name : before.basis.list.names) request.names.emplace_back(name.view());
  request.satellites = satellites_in(before);
  request.resumed = !exported;
  request.after_enter = options.assume_yes ? AfterEnter::apply
                        : options.dry_run  ? AfterEnter::dry_run
                                           : AfterEnter::ask;
  // The terminal was there when the run began; it is gone since.
  std::unique_ptr<Terminal> terminal = host.session.full_screen_terminal();
  if (!terminal)
    throw failure_after_edit(host, RunFailure::plain(texts::terminal_closed), exported);
  const ArrangeResult result =
      arrange(*terminal, request,
              [&](const std::vector<std::string>& now) { return outcome_of(before, now); });
  // The arranger has given the stop signals back their own handlers; from
  // here a hangup of the closed terminal waits until the list it exported
  // is gone again, as it does while an update changes the files.
  if (result.kind != ArrangeResult::Kind::done) host.session.hold_interrupts();
  terminal.reset();
  if (result.kind != ArrangeResult::Kind::done)
    throw failure_after_edit(host, failure_of(result), exported);
  replace_list(host, std::vector<ListName>(result.names.begin(), result.names.end()));
}

}  // namespace

void run_arrange(Host& host, const RunSettings& settings, bool list_present,
                 const EditOptions& options) {
  if (!host.session.has_terminal()) throw RunFailure::plain(texts::no_terminal_to_arrange);
  if (!list_present) write_list(host, settings);
  arrange_list(host, settings, !list_present, options);
  review_and_apply(host, settings, options);
}

}  // namespace ovrank
