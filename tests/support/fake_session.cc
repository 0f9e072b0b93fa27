/*
 * Answers the program's session calls from what a test has set up, and keeps what the program
 * asked and wrote for the test to read. Memory, the editor and the question first pass through the
 * shared fault plan, and a cause returned there ends the call before it changes anything here.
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

bool FakeSession::obtain_memory(Bytes& buffer, std::size_t size) {
  // The size is part of the log line, so a prefix can aim a fault at one request.
  if (plan_.enter("obtain_memory " + std::to_string(size))) return false;
  // Bytes the program reads before it writes them show up in the sanitizer
  // builds' reports, and as garbage elsewhere.
  buffer = Bytes(size);
  std::memset(buffer.data(), 0xA5, size);
  return true;
}

ProgramResult FakeSession::run_editor(const std::string& command, const std::string& file) {
  if (const ErrorCode e = plan_.enter("run_editor " + file))
    return {ProgramResult::Outcome::not_started, 0, e};
  // Recorded only once the plan lets the editor start.
  editor_commands_.push_back(command);
  if (!editor_) return {ProgramResult::Outcome::exited, 0, 0};
  return editor_(files_, file);
}

AnswerResult FakeSession::ask_terminal(const std::string& question) {
  if (plan_.enter("ask_terminal") || !terminal_) return {AnswerResult::Kind::no_terminal, ""};
  terminal_text_ += question;
  if (!answer_) return {AnswerResult::Kind::end_of_input, ""};
  // The answer is echoed as a terminal would show it; at end of input only the question remains.
  terminal_text_ += *answer_ + "\n";
  return {AnswerResult::Kind::line, *answer_};
}

void FakeSession::write_out(std::string_view text) {
  if (!plan_.killed()) out_ += text;
}

void FakeSession::write_err(std::string_view text) {
  if (!plan_.killed()) err_ += text;
}

}  // namespace ovrank::testing
