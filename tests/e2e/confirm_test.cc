// What the user confirms after an edit is what is done: the report is made
// from the files as the editor left them, and the answer applies only while
// OV.ORB and SATNAMES.LST still give exactly that report. Other work at the
// question (a second terminal, the tracking program, an editor that saves
// late) makes the update refuse, with nothing changed.
#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

const std::string question = texts::apply_question;
const std::string list_kept = texts::list_kept_for_later;
const std::string changed = texts::changed_after_report;
const std::vector<std::string> edited = {"RS-12", "ao-10", "NEW SAT"};

class ConfirmTest : public E2eTest {
 protected:
  Call edit_with(const std::string& body) {
    Call call;
    call.arguments = {"--edit"};
    call.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", editor("editor.sh", body)}};
    return call;
  }
};

std::string other_database() {
  return database(140, {{0, "RS-12"}, {1, "AO-10"}, {2, "ISS"}});
}

// Each case changes the files while the question waits, then answers.
TEST_F(ConfirmTest, WorkDoneAtTheQuestionMakesTheAnswerRefuse) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::string typed;
    std::string err;
    std::function<Tree(const Tree& at_question)> after;
  };
  const std::vector<Case> cases = {
      {"the list saved once more", [this] { write("SATNAMES.LST", "AO-10\r\n"); }, "y\n",
       changed + list_kept, [](const Tree& t) {
         Tree after = t;
         after["SATNAMES.LST"] = "AO-10\r\n";
         return after;
       }},
      {"OV.ORB rewritten by the tracking program",
       [this] { write("OV.ORB", other_database()); }, "y\n", changed + list_kept,
       [](const Tree& t) {
         Tree after = t;
         after["OV.ORB"] = other_database();
         return after;
       }},
      {"the list used up by a plain run, answered yes",
       [this] { ASSERT_EQ(run().status, 0); }, "y\n", changed,
       [](const Tree& t) {
         Tree after = t;
         after["OVORB.BAK"] = t.at("OV.ORB");
         after["OV.ORB"] = model::updated(t.at("OV.ORB"), edited).database;
         after.erase("SATNAMES.LST");
         return after;
       }},
      {"the list deleted, answered no",
       [this] { std::filesystem::remove(path("SATNAMES.LST")); }, "n\n",
       texts::declined, [](const Tree& t) {
         Tree after = t;
         after.erase("SATNAMES.LST");
         return after;
       }},
      {"an undo from another terminal",
       [this] {
         Call undo;
         undo.arguments = {"--undo"};
         ASSERT_EQ(run(undo).status, 0);
       },
       "y\n", changed + list_kept, [](const Tree& t) {
         Tree after = t;
         std::swap(after["OV.ORB"], after["OVORB.BAK"]);
         return after;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", usual_database());
    write("OVORB.BAK", other_database());
    Call call = edit_with("printf 'RS-12\\nao-10\\nNEW SAT\\n' > \"$1\"\n");
    Tree at_question;
    call.terminal = std::vector<TerminalTurn>{{question, c.typed, [&] {
                                                 at_question = tree();
                                                 c.meanwhile();
                                               }}};
    const ProcessResult r = run(call);
    const std::string report = model::updated(usual_database(), edited).report;
    const std::string shown = report.substr(0, report.find("\nOV.ORB has been updated."));
    expect_run(r, 1, banner + scanning + shown + "\n", c.err);
    at_question.erase("editor.sh");
    Tree expected = c.after(at_question);
    expected["editor.sh"] = *read_file_bytes(path("editor.sh"));
    expect_tree(tree(), expected);
  }
}

// An editor that leaves another database behind (the tracking program
// saved it meanwhile, with another record length): the report and the
// update are both of that database.
TEST_F(ConfirmTest, TheReportIsOfTheDatabaseAsTheEditorLeftIt) {
  write("OV.ORB", usual_database());
  write("other.orb", other_database());
  Call call = edit_with("cp other.orb OV.ORB\nprintf 'RS-12\\nao-10\\nNEW SAT\\n' > \"$1\"\n");
  call.arguments = {"--edit", "--yes"};
  const ProcessResult r = run(call);
  const model::Update update = model::updated(other_database(), edited);
  const std::string shown = update.report.substr(0, update.report.find("\nOV.ORB has been updated."));
  expect_run(r, 0, banner + scanning + shown + "\n" + updating + update.report + list_deleted, "");
  expect_tree(tree(), {{"OV.ORB", update.database},
                       {"OVORB.BAK", other_database()},
                       {"other.orb", other_database()},
                       {"editor.sh", shell_script("cp other.orb OV.ORB\nprintf 'RS-12\\nao-10\\nNEW SAT\\n' > \"$1\"\n")}});
}

}  // namespace
}  // namespace ovrank::testing
