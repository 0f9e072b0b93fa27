// A session with its console in memory: the environment, the editor, the
// terminal and what is typed on it, the hold of the signals that stop a
// program, and memory. Its calls that could fail on a real system (the
// memory, the editor, the question) are counted in the fault plan too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/fake_files.h"
#include "support/fault_plan.h"

namespace ovrank::testing {

class FakeSession : public Session {
 public:
  FakeSession(FaultPlan& plan, FakeFileSystem& files) : plan_(plan), files_(files) {}

  void set_environment(const std::string& name, const std::string& value);
  // The editor: what it does to the files and how it ends. Without one, an
  // editor leaves the file as it is and exits with status 0.
  using Editor = std::function<ProgramResult(FakeFileSystem& files, const std::string& file)>;
  void set_editor(Editor editor) { editor_ = std::move(editor); }
  // The terminal and what is typed on it: a line, or nothing for the end of
  // input. Without a terminal the question cannot be asked.
  void set_terminal_answer(std::optional<std::string> line) {
    terminal_ = true;
    answer_ = std::move(line);
  }
  // What full_screen_terminal gives; without it, there is none.
  void set_screen(std::function<std::unique_ptr<Terminal>()> screen) { screen_ = std::move(screen); }
  // The editor commands run and the questions asked, in order.
  const std::vector<std::string>& editor_commands() const { return editor_commands_; }
  const std::string& terminal() const { return terminal_text_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  std::optional<std::string> environment(const std::string& name) override;
  // While the editor runs, an interrupt waits for its end.
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "vi"; }
  // The terminal that set_terminal_answer gives; asking for it is not a
  // call that could fail, so it is neither counted nor logged.
  bool has_terminal() override { return terminal_; }
  // The terminal shows the report too, as where standard output is
  // elsewhere; the test reads both from terminal().
  AnswerResult ask_terminal(const std::string& report, const std::string& question) override;
  std::unique_ptr<Terminal> full_screen_terminal() override {
    return screen_ ? screen_() : nullptr;
  }
  void hold_interrupts() override { plan_.hold(); }
  void release_interrupts() override { plan_.release(); }
  // A stop removes the file as the handler would: no call is counted.
  void remove_when_stopped(const std::string& path) override;
  // Throws RunKilled.
  void end_by_signal(int signal) override { plan_.stop_by_signal(signal); }
  // What remove_when_stopped names now.
  const std::string& removed_when_stopped() const { return removed_when_stopped_; }
  // Nothing reaches the console once the run has been stopped dead.
  void write_out(std::string_view text) override;
  void write_err(std::string_view text) override;

 private:
  FaultPlan& plan_;
  FakeFileSystem& files_;
  std::map<std::string, std::string> environment_;
  Editor editor_;
  std::function<std::unique_ptr<Terminal>()> screen_;
  bool terminal_ = false;
  std::optional<std::string> answer_;
  std::vector<std::string> editor_commands_;
  std::string terminal_text_;
  std::string removed_when_stopped_;
  std::string out_;
  std::string err_;
};

}  // namespace ovrank::testing
