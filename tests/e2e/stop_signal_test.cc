// A stop signal during an edit, on a real terminal: in the editor, where it
// waits for the editor's end, and at the question. The run ends by that
// signal (a shell sees 128 + its number) with nothing more written, a list
// that it exported gone, the user's own list kept, and the terminal's modes
// as they were before the editor.
#include <signal.h>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

const std::string question = texts::apply_question;
const std::string users_list = dos_lines({"FO-20", "AO-10"});
const std::string edited_list = "RS-12\nao-10\n";

// The report of the edited list, without the update's closing line.
std::string report() {
  const std::string whole = model::updated(usual_database(), {"RS-12", "ao-10"}).report;
  return whole.substr(0, whole.size() - updated.size());
}

enum class Where { editor_then_exits, editor_then_saves, question };

struct Case {
  const char* what;
  int signal;
  Where where;
  std::string typed;  // at the question; nothing: the signal comes from elsewhere
  std::string echoed;
};

const Case cases[] = {
    {"SIGTERM in the editor, which then exits", SIGTERM, Where::editor_then_exits, "", ""},
    {"SIGHUP in the editor, which then exits", SIGHUP, Where::editor_then_exits, "", ""},
    {"SIGTERM in the editor, which then saves", SIGTERM, Where::editor_then_saves, "", ""},
    {"SIGHUP in the editor, which then saves", SIGHUP, Where::editor_then_saves, "", ""},
    {"SIGTERM at the question", SIGTERM, Where::question, "", ""},
    {"SIGHUP at the question", SIGHUP, Where::question, "", ""},
    {"Ctrl-C typed at the question", SIGINT, Where::question, "\x03", "^C"},
};

const char* name_of(int signal) {
  return signal == SIGTERM ? "TERM" : signal == SIGHUP ? "HUP" : "INT";
}

// The editor sets the terminal raw, as a full-screen editor does. In the
// editor's rows it then sends its parent the signal and takes its time
// before it ends, so that a run that did not wait for it would be gone
// first.
std::string editor_body(const Case& c) {
  const std::string save = "printf 'RS-12\\nao-10\\n' > \"$1\"\n";
  const std::string signal = "kill -s " + std::string(name_of(c.signal)) + " $PPID\nsleep 0.2\n";
  switch (c.where) {
    case Where::editor_then_exits: return "stty raw -echo\n" + signal + "exit 0\n";
    case Where::editor_then_saves: return "stty raw -echo\n" + signal + save;
    case Where::question: break;
  }
  return "stty raw -echo\n" + save;
}

class StopSignalTest : public E2eTest {
 protected:
  ProcessResult edit(const Case& c) {
    Call call;
    call.arguments = {"--edit"};
    call.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", editor("editor.sh", editor_body(c))}};
    pid_t child = -1;
    TerminalTurn at_question{question, c.typed, nullptr};
    if (c.where == Where::question && c.typed.empty())
      at_question.meanwhile = [&] { ::kill(child, c.signal); };
    call.terminal = std::vector<TerminalTurn>{at_question};
    ProcessOptions options = options_for(call);
    // A run that goes on where it should have ended waits at the question.
    options.time_limit = std::chrono::seconds(10);
    RunningProcess running(OVRANK_PROGRAM, options);
    child = running.pid();
    return running.finish();
  }
};

TEST_F(StopSignalTest, AStopSignalInTheEditorOrAtTheQuestionEndsTheRunByIt) {
  for (const bool list_before : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (list_before ? ", the user's list" : ", a list exported"));
      clear();
      write("OV.ORB", usual_database());
      if (list_before) write("SATNAMES.LST", users_list);
      const ProcessResult r = edit(c);
      EXPECT_FALSE(r.timed_out);
      EXPECT_FALSE(r.exited) << "status " << r.status << ": " << r.err;
      EXPECT_EQ(r.status, c.signal);
      const bool asked = c.where == Where::question;
      EXPECT_EQ(r.out, banner + (list_before ? "" : scanning) + (asked ? report() + "\n" : ""));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.terminal, asked ? as_on_terminal(report() + "\n") + question + c.echoed : "");
      EXPECT_TRUE(r.terminal_modes_kept);
      Tree expected = {{"OV.ORB", usual_database()}, {"editor.sh", shell_script(editor_body(c))}};
      const bool saved = c.where != Where::editor_then_exits;
      if (list_before) expected["SATNAMES.LST"] = saved ? edited_list : users_list;
      expect_tree(tree(), expected);
    }
  }
}

}  // namespace
}  // namespace ovrank::testing
