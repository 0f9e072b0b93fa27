#include "runs/edit_run.h"

#include <cctype>
#include <string>

#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/texts.h"
#include "runs/preview_run.h"
#include "runs/update_run.h"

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

void edit_list(Host& host, bool exported) {
  const std::string editor = editor_command(host);
  const ProgramResult ended = host.session.run_editor(editor, list_path);
  const std::string code = std::to_string(ended.code);
  RunFailure failure = RunFailure::plain("");
  switch (ended.outcome) {
    case ProgramResult::Outcome::exited:
      if (ended.code == 0) return;
      failure = RunFailure::plain(texts::fill(texts::editor_failed, {editor, code}));
      break;
    case ProgramResult::Outcome::killed:
      failure = RunFailure::plain(texts::fill(texts::editor_killed, {editor, code}));
      break;
    case ProgramResult::Outcome::not_started:
      failure = RunFailure::with_cause(texts::fill(texts::cant_run_editor, {editor}), ended.error);
      break;
  }
  throw failure_after_edit(host, failure, exported);
}

// The question will need a terminal; without one, neither the export nor
// the editor is worth starting (an editor there may hang, or fill the
// output with screen codes).
void refuse_without_terminal(Host& host, const EditOptions& options, bool list_present) {
  if (options.assume_yes || options.dry_run || host.session.has_terminal()) return;
  RunFailure failure = RunFailure::plain(texts::no_terminal);
  if (list_present) failure.then(RunFailure::plain(texts::list_kept_for_later));
  throw failure;
}

// Nothing is to change: the list goes, so that the next run is an export.
void call_off(Host& host, const std::string& why) {
  host.session.write_out(why);
  const Status removed = host.files.remove_file(list_path);
  if (!removed.ok()) throw RunFailure::with_cause(texts::cant_delete_list, removed.error);
  host.session.write_out(texts::list_deleted);
}

bool agrees(std::string answer) {
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

void confirm(Host& host) {
  const AnswerResult answer = host.session.ask_terminal(texts::apply_question);
  const bool asked = answer.kind != AnswerResult::Kind::no_terminal;
  if (asked && answer.kind == AnswerResult::Kind::line && agrees(answer.line)) return;
  RunFailure failure = RunFailure::plain(asked ? texts::declined : texts::no_terminal);
  // Another run may have used the list up while the question waited.
  if (host.files.presence(list_path).presence != Presence::absent)
    failure.then(RunFailure::plain(texts::list_kept_for_later));
  throw failure;
}

}  // namespace

RunFailure failure_after_edit(Host& host, RunFailure failure, bool exported) {
  if (!exported) {
    failure.then(RunFailure::plain(texts::list_kept_unchanged));
    return failure;
  }
  const Status removed = host.files.remove_leftover(list_path);
  if (!removed.ok()) failure.then(RunFailure::with_cause(texts::cant_delete_list, removed.error));
  failure.then(RunFailure::plain(texts::declined));
  return failure;
}

void run_edit(Host& host, const RunSettings& settings, bool list_present,
              const EditOptions& options) {
  refuse_without_terminal(host, options, list_present);
  if (!list_present) write_list(host, settings);
  edit_list(host, !list_present);
  review_and_apply(host, settings, options);
}

// The report is made from the files as the edit left them, and only what
// it shows is applied.
void review_and_apply(Host& host, const RunSettings& settings, const EditOptions& options) {
  const Preview preview = preview_update(host, settings, PreviewFor::confirmation);
  const std::string& warnings = preview.basis.list.warnings;
  if (!warnings.empty()) host.session.write_err(warnings);
  if (!preview.names_listed) return call_off(host, texts::list_holds_no_names);
  if (preview.unchanged) return call_off(host, texts::already_in_order);
  host.session.write_out(preview.report);
  if (options.dry_run) {
    host.session.write_out(std::string(texts::dry_run_done) + texts::list_kept_for_later);
    return;
  }
  host.session.write_out("\n");
  if (!options.assume_yes) confirm(host);
  run_update(host, preview.settings, &preview.basis);
}

}  // namespace ovrank
