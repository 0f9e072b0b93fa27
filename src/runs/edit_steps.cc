// The steps of an edit: the editor, the arranger, and the question.

#include <cctype>
#include <string>

#include "arrange/arranger.h"
#include "runs/steps.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

// An empty value, or blanks only, names no editor: the shell would take the
// list for the command.
std::string editor_command(Host& host) {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const std::optional<std::string> value = host.session.environment(variable);
    if (value && value->find_first_not_of(" \t") != std::string::npos) return *value;
  }
  return host.session.default_editor();
}

RunFailure editor_failure(const std::string& editor, const ProgramResult& ended) {
  const std::string code = std::to_string(ended.code);
  switch (ended.outcome) {
    case ProgramResult::Outcome::exited:
      return RunFailure::plain(texts::fill(texts::editor_failed, {editor, code}));
    case ProgramResult::Outcome::killed:
      return RunFailure::plain(texts::fill(texts::editor_killed, {editor, code}));
    case ProgramResult::Outcome::not_started:
      break;
  }
  return RunFailure::with_cause(texts::fill(texts::cant_run_editor, {editor}), ended.error);
}

int satellites_in(const Database& database) {
  const Geometry& geometry = database.geometry;
  const std::uint8_t* field = database.bytes.data() + geometry.prefix_area_size();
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

// The names as the list gives them, with what they make of the database.
Preview preview_to_arrange(Host& host, const Place& place, const ListGuard& list) {
  try {
    return preview_update(host, place);
  } catch (...) {
    throw list.after_failed_edit(failure_of_current_exception());
  }
}

AfterEnter after_enter(const EditOptions& options) {
  if (options.assume_yes) return AfterEnter::apply;
  return options.dry_run ? AfterEnter::dry_run : AfterEnter::ask;
}

ArrangeResult arrange_names(Terminal& terminal, const Preview& before, const EditOptions& options,
                            const ListGuard& list) {
  ArrangeRequest request;
  for (const ListName& name : before.files.list.names) request.names.emplace_back(name.view());
  request.satellites = satellites_in(before.files.database);
  request.resumed = !list.exported();
  request.after_enter = after_enter(options);
  return arrange(terminal, request,
                 [&](const std::vector<std::string>& now) { return forecast(before.files, now); });
}

bool agrees(std::string answer) {
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

}  // namespace

void edit_with_editor(Host& host, const ListGuard& list) {
  const std::string editor = editor_command(host);
  const ProgramResult ended = host.session.run_editor(editor, files::list.name);
  if (ended.outcome == ProgramResult::Outcome::exited && ended.code == 0) return;
  throw list.after_failed_edit(editor_failure(editor, ended));
}

// A stop signal ends the process as it would have without the arranger,
// once the terminal is back as it was.
void arrange_on_screen(Host& host, const Place& place, const EditOptions& options,
                       const ListGuard& list) {
  const Preview before = preview_to_arrange(host, place, list);
  ArrangeResult result;
  try {
    // The terminal was there when the run began; it may be gone since.
    std::unique_ptr<Terminal> terminal = host.session.full_screen_terminal();
    if (!terminal) throw RunFailure::plain(texts::terminal_closed);
    result = arrange_names(*terminal, before, options, list);
  } catch (...) {
    throw list.after_failed_edit(failure_of_current_exception());
  }
  if (result.kind == ArrangeResult::Kind::stopped) host.session.end_by_signal(result.signal);
  if (result.kind != ArrangeResult::Kind::done) throw list.after_failed_edit(failure_of(result));
  write_arranged_list(host, std::vector<ListName>(result.names.begin(), result.names.end()));
}

// The report goes to the terminal too where standard output goes elsewhere,
// as it went to standard output: the answer follows what was seen.
void confirm(Host& host, const Preview& preview, const EditOptions& options, ListGuard& list) {
  const AnswerResult answer = host.session.ask_terminal(preview.report + "\n", texts::apply_question);
  if (answer.kind == AnswerResult::Kind::line && agrees(answer.line)) return;
  if (answer.kind == AnswerResult::Kind::no_terminal && list.exported())
    throw list.discard(RunFailure::plain(texts::terminal_closed));
  list.keep();
  RunFailure failure = RunFailure::plain(
      answer.kind == AnswerResult::Kind::no_terminal ? texts::no_terminal : texts::declined);
  // Another run may have used the list up while the question waited.
  const FileStatus left = host.files.status(files::list.name, Links::dont_follow);
  if (!left.ok() || left.exists()) failure.then(RunFailure::plain(options.list_kept));
  throw failure;
}

}  // namespace ovrank
