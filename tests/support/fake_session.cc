/*
 * Plays the user's side of a run from memory. The editor and the question go through the shared
 * fault plan before they touch any state, so a planned failure leaves the recorded commands and
 * the terminal text as they were. Environment lookups bypass the plan.
 */
#include "support/fake_session.h"

#include <cstring>

namespace ovrank::testing {

void FakeSession::set_environment(const std::string& name, const std::string& value) {
  environment_[name] = value;
}

std::optional<std::string> FakeSession::environment(const std::string& name) {
  const auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

ProgramResult FakeSession::run_editor(const std::string& command, const std::string& file) {
  plan_.begin_editor_wait();
  ProgramResult result{ProgramResult::Outcome::exited, 0, 0};
  if (const ErrorCode e = plan_.enter("run_editor " + file)) {
    result = {ProgramResult::Outcome::not_started, 0, e};
  } else {
    editor_commands_.push_back(command);
    if (editor_) result = editor_(files_, file);
  }
  // Comes after the editor's changes to the files, and may throw for an interrupt that waited: the
  // edits then stay, but the caller gets no result.
  plan_.end_editor_wait();
  return result;
}

AnswerResult FakeSession::ask_terminal(const std::string& report, const std::string& question) {
  // The plan is asked first, so the question is counted even without a terminal.
  if (plan_.enter("ask_terminal") || !terminal_) return {AnswerResult::Kind::no_terminal, ""};
  terminal_text_ += report + question;
  if (!answer_) return {AnswerResult::Kind::end_of_input, ""};
  terminal_text_ += *answer_ + "\n";
  return {AnswerResult::Kind::line, *answer_};
}

// One path is held at a time: a new one replaces the last, and an empty one clears the action.
void FakeSession::remove_when_stopped(const std::string& path) {
  removed_when_stopped_ = path;
  if (path.empty())
    plan_.at_stop(nullptr);
  else
    plan_.at_stop([this, path] { files_.erase(path); });
}

void FakeSession::write_out(std::string_view text) {
  if (!plan_.killed()) out_ += text;
}

void FakeSession::write_err(std::string_view text) {
  if (!plan_.killed()) err_ += text;
}

}  // namespace ovrank::testing
