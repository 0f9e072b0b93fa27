// The editor of an edit run as a user meets it on a terminal: keys that the
// editor handles, a parent that ignores signals, no terminal at all, and an
// editor that leaves the terminal in another mode.
#include <signal.h>

#include <cstdint>

#include "e2e/e2e_fixture.h"
#include "support/prerequisites.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

const std::vector<std::string> usual_names = {"AO-10", "UO-11", "FO-20", "RS-12"};
const std::string question = texts::apply_question;
const std::string list_kept = texts::list_kept_for_later;

// What an edit that applies the list prints: the report, then the update.
// The report's lines, without the update's closing line.
std::string report_lines(const std::vector<std::string>& names) {
  const std::string report = model::updated(usual_database(), names).report;
  return report.substr(0, report.size() - updated.size());
}

std::string applied_output(const std::vector<std::string>& names) {
  return banner + scanning + report_lines(names) + "\n" + updating +
         model::updated(usual_database(), names).report + list_deleted;
}

// The terminal's end where standard output goes elsewhere: the report, the
// question and the answer.
std::string asked_on_terminal(const std::vector<std::string>& names, const std::string& answer) {
  return as_on_terminal(report_lines(names) + "\n") + question + answer;
}

class EditorTest : public E2eTest {
 protected:
  Call edit(std::vector<std::string> arguments, const std::string& variable, const std::string& value) {
    Call call;
    call.arguments = std::move(arguments);
    call.environment = {{"PATH", "/usr/bin:/bin"}, {variable, value}};
    return call;
  }

  // The update of the edited list, and besides the databases only the files
  // the test made.
  void expect_applied(const ProcessResult& r, const std::vector<std::string>& names, Tree others = {}) {
    expect_run(r, 0, applied_output(names), "");
    others["OV.ORB"] = model::updated(usual_database(), names).database;
    others["OVORB.BAK"] = usual_database();
    expect_tree(tree(), others);
  }
};

// ed through the default shell: a key that ed handles is ed's alone, and
// the edit finished after it is what the run goes on with. The exported
// list has 28 bytes and 4 lines; the first line is deleted, then the list
// saved.
TEST_F(EditorTest, AKeyThatTheEditorHandlesIsTheEditorsAlone) {
  OVRANK_NEEDS(program("ed", "/usr/bin:/bin"));
  struct Case {
    const char* what;
    std::string key;
    std::string shown_after_key;  // once this is on the terminal, ed reads on
  };
  const Case cases[] = {
      {"Ctrl-C", "\x03", "?\r\n"},
      {"Ctrl-\\", "\x1c", "^\\"},
  };
  const std::vector<std::string> edited = {"UO-11", "FO-20", "RS-12"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", usual_database());
    Call call = edit({"-e"}, "VISUAL", "ed");
    // ed answers "=" (the number of lines) only from its command loop,
    // where it handles the keys; before, a Ctrl-C would end it.
    call.terminal = std::vector<TerminalTurn>{{"28\r\n", "=\n"},
                                              {"=\r\n4\r\n", c.key},
                                              {c.shown_after_key, "1d\nw\nq\n"},
                                              {"21\r\n", ""},
                                              {question, "y\n"}};
    const ProcessResult r = run(call);
    expect_applied(r, edited);
    EXPECT_FALSE(r.timed_out) << r.terminal;
    EXPECT_TRUE(ends_with(r.terminal, "21\r\n" + asked_on_terminal(edited, "y\r\n"))) << r.terminal;
  }
}

// The standard signals that /proc shows a process ignoring, as a mask of
// bits. Those above 31 are the C library's, which its spawn sets as it likes.
std::uint64_t ignored_mask(const std::string& status) {
  const std::string field = "SigIgn:\t";
  const std::size_t at = status.find(field);
  if (at == std::string::npos) return ~std::uint64_t(0);
  return std::stoull(status.substr(at + field.size(), 16), nullptr, 16) & 0x7fffffff;
}

std::uint64_t mask_of(const std::vector<int>& signals) {
  std::uint64_t mask = 0;
  for (const int s : signals) mask |= std::uint64_t(1) << (s - 1);
  return mask;
}

// Whatever the run was started with ignored stays ignored in the editor but
// SIGCHLD, which a parent may ignore and still have the editor waited for;
// what the run ignores for its own sake and while it waits, the editor does
// not. The "editor" copies its own status from /proc over the list, named
// as a plain command or as one that the shell runs and waits for (the
// shell itself puts SIGCHLD back for what it starts).
TEST_F(EditorTest, TheEditorStartsWithTheSignalsOfAnyProgram) {
  OVRANK_NEEDS(proc());
  struct Case {
    const char* what;
    std::vector<int> ignored_at_start;
    bool through_the_shell;
    std::vector<int> ignored_in_editor;
  };
  const Case cases[] = {
      {"none ignored", {}, false, {}},
      {"started in the background", {SIGINT, SIGQUIT}, false, {SIGINT, SIGQUIT}},
      {"hangups ignored", {SIGHUP}, true, {SIGHUP}},
      {"SIGCHLD ignored", {SIGCHLD}, false, {}},
      {"SIGCHLD ignored, the shell waits", {SIGCHLD, SIGPIPE}, true, {SIGPIPE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", usual_database());
    Call call = edit({"-en"}, "EDITOR", c.through_the_shell ? "'cp' /proc/self/status" : "cp /proc/self/status");
    ProcessOptions options = options_for(call);
    options.ignored_signals = c.ignored_at_start;
    const ProcessResult r = run_process(OVRANK_PROGRAM, options);
    const std::string status = read_file_bytes(path("SATNAMES.LST")).value_or("");
    EXPECT_EQ(ignored_mask(status), mask_of(c.ignored_in_editor)) << status;
    // The dry run's report of the list that the editor left.
    const model::ListRead list = model::read_list(status);
    std::string warnings;
    for (const std::string& line : list.long_lines) warnings += long_line_warning(line);
    expect_run(r, 0, banner + scanning + report_lines(list.names) + dry_run_end + list_kept, warnings);
    expect_tree(tree(), {{"OV.ORB", usual_database()}, {"SATNAMES.LST", status}});
  }
}

// Without a terminal the question could never be asked, and there is no
// screen to arrange the list on: the run refuses before it writes a list or
// starts the editor, which would leave a mark, whatever the other options
// say. The process runner starts the run in a session of its own, without a
// controlling terminal.
TEST_F(EditorTest, WithoutATerminalNeitherTheEditorNorTheArrangerStarts) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
    std::string err_with_a_list;
  };
  const std::string arrange_refused = texts::no_terminal_to_arrange;
  const Case cases[] = {
      {{"--edit"}, texts::no_terminal, texts::no_terminal + list_kept},
      {{"-a"}, arrange_refused, arrange_refused},
      {{"-ay"}, arrange_refused, arrange_refused},
      {{"-an"}, arrange_refused, arrange_refused},
      {{"--arrange", "--yes"}, arrange_refused, arrange_refused},
      {{"--dry-run", "--arrange"}, arrange_refused, arrange_refused},
  };
  const std::string body = "echo ran > \"$(dirname \"$0\")/marker\"\nprintf '\\033[2J'\n";
  for (const bool list_before : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.arguments[0] + (list_before ? " with a list" : " without a list"));
      clear();
      write("OV.ORB", usual_database());
      if (list_before) write("SATNAMES.LST", dos_lines({"FO-20", "AO-10"}));
      const std::string script = editor("editor.sh", body);
      const Tree before = tree();
      Call call;
      call.arguments = c.arguments;
      call.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", script}, {"TERM", "xterm"}};
      expect_run(run(call), 1, banner, list_before ? c.err_with_a_list : c.err);
      expect_tree(tree(), before);
    }
  }
}

// An editor that leaves the terminal raw, or without echo and without the
// line end that Enter gives: the question still reads "y" and Enter as a
// line, and echoes it.
TEST_F(EditorTest, TheQuestionIsAnswerableWhateverModeTheEditorLeft) {
  const std::vector<std::string> edited = {"RS-12", "AO-10"};
  for (const char* modes : {"raw -echo", "-echo -icrnl"}) {
    SCOPED_TRACE(modes);
    clear();
    write("OV.ORB", usual_database());
    const std::string body =
        "printf 'RS-12\\nAO-10\\n' > \"$1\"\nstty " + std::string(modes) + "\nexit 0\n";
    Call call = edit({"-e"}, "EDITOR", editor("editor.sh", body));
    call.terminal = std::vector<TerminalTurn>{{question, "y\r"}};
    const ProcessResult r = run(call);
    expect_applied(r, edited, {{"editor.sh", shell_script(body)}});
    EXPECT_EQ(r.terminal, asked_on_terminal(edited, "y\r\n"));
  }
}

}  // namespace
}  // namespace ovrank::testing
