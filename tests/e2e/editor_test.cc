// The editor of an edit run as a user meets it on a terminal: keys that the
// editor handles, a parent that ignores signals, no terminal at all, and an
// editor that leaves the terminal in another mode.
#include <signal.h>

#include <cstdint>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

const std::vector<std::string> usual_names = {"AO-10", "UO-11", "FO-20", "RS-12"};
const std::string question = "Apply these changes to OV.ORB? [y/N] ";
const std::string no_terminal = "There is no terminal to ask on, and no --yes.  Nothing was changed.\n";
const std::string list_kept =
    "SATNAMES.LST is kept.  Run ovrank to apply it, or ovrank --edit to\n"
    "edit it again.\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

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
  // An executable script under the test's directory; returns its path.
  std::string editor(const std::string& name, const std::string& body) {
    write(name, "#!/bin/sh\n" + body);
    set_mode(name, 0755);
    return path(name);
  }

  Call edit(std::vector<std::string> arguments, const std::string& variable, const std::string& value) {
    Call call;
    call.arguments = std::move(arguments);
    call.environment = {{"PATH", "/usr/bin:/bin"}, {variable, value}};
    return call;
  }

  void expect_applied(const ProcessResult& r, const std::vector<std::string>& names) {
    expect_run(r, 0, applied_output(names), "");
    EXPECT_TRUE(same_bytes(read_file_bytes(path("OV.ORB")).value_or(""),
                           model::updated(usual_database(), names).database));
    EXPECT_TRUE(read_file_bytes(path("OVORB.BAK")) == usual_database());
    EXPECT_FALSE(path_exists(path("SATNAMES.LST")));
  }
};

// ed through the default shell: a key that ed handles is ed's alone, and
// the edit finished after it is what the run goes on with. The exported
// list has 28 bytes and 4 lines; the first line is deleted, then the list
// saved.
TEST_F(EditorTest, AKeyThatTheEditorHandlesIsTheEditorsAlone) {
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
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ends_with(r.out, dry_run_end + list_kept)) << r.out;
    const std::string status = read_file_bytes(path("SATNAMES.LST")).value_or("");
    EXPECT_EQ(ignored_mask(status), mask_of(c.ignored_in_editor)) << status;
  }
}

// Without a terminal the question could never be asked: the run refuses
// before it writes a list or starts the editor, which would leave a mark.
TEST_F(EditorTest, WithoutATerminalTheEditorIsNeverStarted) {
  struct Case {
    const char* what;
    std::optional<std::string> list_before;
    std::string err;
  };
  const Case cases[] = {
      {"no list", {}, no_terminal},
      {"a list", dos_lines({"FO-20", "AO-10"}), no_terminal + list_kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", usual_database());
    if (c.list_before) write("SATNAMES.LST", *c.list_before);
    const std::string body = "echo ran > \"$(dirname \"$0\")/marker\"\nprintf '\\033[2J'\n";
    const std::string script = editor("editor.sh", body);
    const Tree before = tree();
    expect_run(run(edit({"--edit"}, "EDITOR", script)), 1, banner, c.err);
    expect_tree(tree(), before);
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
    expect_applied(r, edited);
    EXPECT_EQ(r.terminal, asked_on_terminal(edited, "y\r\n"));
  }
}

}  // namespace
}  // namespace ovrank::testing
