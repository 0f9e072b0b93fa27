// The edit run: the user's editor on the list, then the update called off,
// found needless, declined or applied; and a real terminal for the question.
#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

const std::vector<std::string> usual_names = {"AO-10", "UO-11", "FO-20", "RS-12"};
const std::string question = texts::apply_question;
const std::string list_kept = texts::list_kept_for_later;
const std::string declined = texts::declined + list_kept;

// Editors as small shell scripts; "$1" is the list.
const std::string reorder_in_place = "printf 'RS-12\\nao-10\\nNEW SAT\\n' > \"$1\"\n";
const std::string replace_by_rename =
    "cp \"$1\" \"$1~\"\nprintf 'RS-12\\r\\nao-10\\r\\nNEW SAT\\r\\n' > new.tmp\nmv new.tmp \"$1\"\n";
const std::vector<std::string> reordered = {"RS-12", "ao-10", "NEW SAT"};
const std::string reordered_report =
    "Copied 2 satellites from old OV.ORB.\n"
    "Created 1 dummy satellites with new names.\n"
    "Deleted satellite UO-11.\n"
    "Deleted satellite FO-20.\n";

// The database an earlier update left: nothing in it would move.
std::string compact_database() { return model::updated(usual_database(), usual_names).database; }

class EditTest : public E2eTest {
 protected:
  Call edit(std::vector<std::string> arguments, const std::string& editor_path) {
    Call call;
    call.arguments = std::move(arguments);
    call.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", editor_path}};
    return call;
  }
};

std::string applied_output(const std::string& report) {
  return banner + scanning + report + "\n" + updating + report + updated + list_deleted;
}

// Editors that write the list in place, or write a new one and rename it
// over the old, keeping a backup beside it, with LF or CR LF line ends.
TEST_F(EditTest, TheEditedListIsApplied) {
  for (const std::string* body : {&reorder_in_place, &replace_by_rename}) {
    SCOPED_TRACE(*body);
    write("OV.ORB", usual_database());
    write("OVORB.BAK", "an earlier backup");
    const ProcessResult r = run(edit({"-e", "-y"}, editor("editor.sh", *body)));
    expect_run(r, 0, applied_output(reordered_report), "");
    Tree expected = {{"OV.ORB", model::updated(usual_database(), reordered).database},
                     {"OVORB.BAK", usual_database()},
                     {"editor.sh", shell_script(*body)}};
    if (body == &replace_by_rename) expected["SATNAMES.LST~"] = dos_lines(usual_names);
    expect_tree(tree(), expected);
    std::filesystem::remove(path("SATNAMES.LST~"));
  }
}

// The ways a run ends without an update; the earlier backup always stays.
// An editor that fails takes with it the list this run exported, and
// leaves one that was there before as it is.
TEST_F(EditTest, NothingIsChangedUnlessThereIsSomethingToApply) {
  struct Case {
    const char* what;
    std::string orb;
    std::optional<std::string> list_before;
    std::string body;
    int status;
    std::string out_after_banner;
    std::string err;
    std::optional<std::string> list;  // what SATNAMES.LST holds after the run
  };
  const auto failed = [&](const char* status) {
    return texts::fill(texts::editor_failed, {path("editor.sh"), status});
  };
  const auto killed = [&](const char* signal) {
    return texts::fill(texts::editor_killed, {path("editor.sh"), signal});
  };
  const std::string kept = texts::list_kept_unchanged;
  const std::string gone = texts::declined;
  const std::string no_names = texts::list_holds_no_names + list_deleted;
  const std::string in_order = texts::already_in_order + list_deleted;
  const std::string edited = "FO-20\r\nAO-10\r\n";
  const Case cases[] = {
      {"all lines deleted", usual_database(), {}, ": > \"$1\"\n", 0, scanning + no_names, "", {}},
      {"blank lines only", usual_database(), {}, "printf '\\n  \\r\\n\\t\\n' > \"$1\"\n", 0,
       scanning + no_names, "", {}},
      {"unchanged", compact_database(), {}, "exit 0\n", 0, scanning + in_order, "", {}},
      {"same order in other words", compact_database(), {},
       "printf 'AO-10\\nUO-11\\nFO-20\\nRS-12\\n\\032junk' > \"$1\"\n", 0, scanning + in_order, "", {}},
      {"editor fails on the export", usual_database(), {}, reorder_in_place + "exit 3\n", 1, scanning,
       failed("3") + gone, {}},
      {"editor fails on a list", usual_database(), edited, "exit 3\n", 1, "",
       failed("3") + kept, edited},
      {"editor that saved fails on a list", usual_database(), edited, reorder_in_place + "exit 3\n",
       1, "", failed("3") + kept, "RS-12\nao-10\nNEW SAT\n"},
      {"editor killed on the export", usual_database(), {}, "kill -TERM $$\n", 1, scanning,
       killed("15") + gone, {}},
      {"editor killed on a list", usual_database(), edited, "kill -TERM $$\n", 1, "",
       killed("15") + kept, edited},
      // The program ignores a closed pipe for its own sake; the editor not.
      {"editor killed by a closed pipe", usual_database(), {}, "kill -PIPE $$\nexit 0\n", 1, scanning,
       killed("13") + gone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", c.orb);
    write("OVORB.BAK", "an earlier backup");
    if (c.list_before) write("SATNAMES.LST", *c.list_before);
    const std::string script = editor("editor.sh", c.body);
    const ProcessResult r = run(edit({"--edit", "--yes"}, script));
    expect_run(r, c.status, banner + c.out_after_banner, c.err);
    Tree expected = {{"OV.ORB", c.orb}, {"OVORB.BAK", "an earlier backup"},
                     {"editor.sh", shell_script(c.body)}};
    if (c.list) expected["SATNAMES.LST"] = *c.list;
    expect_tree(tree(), expected);
  }
}

// Bytes past the last slot are not carried over: a database that has them
// is never already in order, however the list stands.
TEST_F(EditTest, BytesPastTheLastSlotAreAChangeToApply) {
  const std::string old = compact_database() + "TAIL";
  write("OV.ORB", old);
  const std::string script = editor("editor.sh", "exit 0\n");
  expect_run(run(edit({"-ey"}, script)), 0, applied_output("Copied 4 satellites from old OV.ORB.\n"), "");
  expect_tree(tree(), {{"OV.ORB", compact_database()}, {"OVORB.BAK", old}, {"editor.sh", shell_script("exit 0\n")}});
}

// A list already there is edited as it stands, and no export is made.
// Without a terminal the editor shares the program's output, and what the
// program wrote before it comes first.
TEST_F(EditTest, AListAlreadyThereIsEditedAsItStands) {
  write("OV.ORB", usual_database());
  write("SATNAMES.LST", dos_lines({"FO-20"}));
  const std::string script = editor("editor.sh", "echo AO-10 >> \"$1\"\necho the editor ran\n");
  const std::vector<std::string> names = {"FO-20", "AO-10"};
  const std::string report =
      "Copied 2 satellites from old OV.ORB.\nDeleted satellite UO-11.\nDeleted satellite RS-12.\n";
  expect_run(run(edit({"-ey"}, script)), 0,
             banner + "the editor ran\n" + report + "\n" + updating + report + updated + list_deleted, "");
  expect_tree(tree(), {{"OV.ORB", model::updated(usual_database(), names).database},
                       {"OVORB.BAK", usual_database()},
                       {"editor.sh", shell_script("echo AO-10 >> \"$1\"\necho the editor ran\n")}});
}

// Which editor runs, and how it gets the list: always as an argument of its
// own after what the variable says. A value is one program only where it
// names a file that can be run; a directory or a file that cannot be run
// under the whole value leaves it a command.
TEST_F(EditTest, TheEditorComesFromVisualThenEditorThenVi) {
  make_directory("bin");
  make_directory("my editors");
  const std::string record = "echo \"$(basename \"$0\") $*\" >> ../calls.log\n";
  editor("bin/vi", record);
  const std::string visual = editor("bin/visual.sh", record);
  const std::string spaced = editor("my editors/spaced.sh", record);
  make_directory("bin/visual.sh --dir");
  write("bin/visual.sh --file", record);
  struct Case {
    std::map<std::string, std::string> variables;
    std::string logged;
  };
  const std::string bin = path("bin");
  const Case cases[] = {
      {{}, "vi SATNAMES.LST\n"},
      {{{"VISUAL", "visual.sh --wait"}, {"EDITOR", "vi"}}, "visual.sh --wait SATNAMES.LST\n"},
      {{{"VISUAL", " "}, {"EDITOR", "visual.sh -x"}}, "visual.sh -x SATNAMES.LST\n"},
      {{{"EDITOR", spaced}}, "spaced.sh SATNAMES.LST\n"},
      {{{"EDITOR", "'" + spaced + "' -q"}}, "spaced.sh -q SATNAMES.LST\n"},
      {{{"EDITOR", visual + " --dir"}}, "visual.sh --dir SATNAMES.LST\n"},
      {{{"EDITOR", visual + " --file"}}, "visual.sh --file SATNAMES.LST\n"},
  };
  // The list the editors leave as it is exported is in the database's order.
  make_directory("work");
  write("work/OV.ORB", compact_database());
  const Tree before = tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Call call;
    call.arguments = {"-ey"};
    call.directory = "work";
    call.environment = c.variables;
    call.environment["PATH"] = bin + ":/usr/bin:/bin";
    expect_run(run(call), 0, banner + scanning + texts::already_in_order + list_deleted, "");
    Tree expected = before;
    expected["calls.log"] = c.logged;
    expect_tree(tree(), expected);
    std::filesystem::remove(path("calls.log"));
  }
}

TEST_F(EditTest, AnEditorThatCannotBeFoundChangesNothing) {
  write("OV.ORB", usual_database());
  Call call = edit({"-e", "-y"}, "no-such-editor");
  const ProcessResult r = run(call);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + scanning);
  // The shell's own words come first, in its own way.
  const std::string told = texts::fill(texts::editor_failed, {"no-such-editor", "127"}) + texts::declined;
  EXPECT_TRUE(ends_with(r.err, told)) << r.err;
  EXPECT_NE(r.err.substr(0, r.err.size() - std::min(r.err.size(), told.size())).find("no-such-editor"),
            std::string::npos)
      << r.err;
  expect_tree(tree(), {{"OV.ORB", usual_database()}});
}

// With --dry-run the report is all, and the list stays for a plain run.
TEST_F(EditTest, WithoutTheAnswerTheListStaysForAPlainRun) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--edit", "--dry-run"}, std::vector<std::string>{"-ne"}}) {
    SCOPED_TRACE(arguments[0]);
    write("OV.ORB", usual_database());
    const std::string script = editor("editor.sh", reorder_in_place);
    expect_run(run(edit(arguments, script)), 0,
               banner + scanning + reordered_report + dry_run_end + list_kept,
               "");
    expect_tree(tree(), {{"OV.ORB", usual_database()},
                         {"SATNAMES.LST", "RS-12\nao-10\nNEW SAT\n"},
                         {"editor.sh", shell_script(reorder_in_place)}});
    expect_run(run(), 0, update_output(reordered_report), "");
    expect_tree(tree(), {{"OV.ORB", model::updated(usual_database(), reordered).database},
                         {"OVORB.BAK", usual_database()},
                         {"editor.sh", shell_script(reorder_in_place)}});
    std::filesystem::remove(path("OVORB.BAK"));
  }
}

// The question on a real terminal, while the standard streams are pipes;
// only y or yes, in any letter case, applies.
TEST_F(EditTest, TheQuestionIsAskedOnTheTerminal) {
  struct Case {
    const char* what;
    std::string typed;
    std::string echoed;
    bool applies;
  };
  const Case cases[] = {
      {"y", "y\n", "y\r\n", true},          {"YES", "YES\n", "YES\r\n", true},
      {"Yes", "Yes\n", "Yes\r\n", true},    {"n", "n\n", "n\r\n", false},
      {"blank line", "\n", "\r\n", false},  {"end of input", "\x04", "\r\n", false},
      {"yes please", "yes please\n", "yes please\r\n", false},
      {" y", " y\n", " y\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("OV.ORB", usual_database());
    Call call = edit({"-e"}, editor("editor.sh", reorder_in_place));
    call.terminal = std::vector<TerminalTurn>{{question, c.typed}};
    const ProcessResult r = run(call);
    // Standard output is a pipe: the report is shown on the terminal too.
    EXPECT_EQ(r.terminal, as_on_terminal(reordered_report + "\n") + question + c.echoed);
    const std::string shown = banner + scanning + reordered_report + "\n";
    Tree expected = {{"editor.sh", shell_script(reorder_in_place)}};
    if (c.applies) {
      expect_run(r, 0, shown + updating + reordered_report + updated + list_deleted, "");
      expected["OV.ORB"] = model::updated(usual_database(), reordered).database;
      expected["OVORB.BAK"] = usual_database();
    } else {
      expect_run(r, 1, shown, declined);
      expected["OV.ORB"] = usual_database();
      expected["SATNAMES.LST"] = "RS-12\nao-10\nNEW SAT\n";
    }
    expect_tree(tree(), expected);
    clear();
  }
}

// Wherever standard output goes, the report is out before the question
// and shown where the question is asked, once: a file holds it when the
// question appears (buffered whole, it was written out first); a pipe whose
// reader left after the first piece never got it, and the terminal shows
// it; and where standard output is the terminal, it stands there once.
TEST_F(EditTest, TheReportIsShownOnceBeforeTheQuestionWhereverOutputGoes) {
  enum class Output { file, pipe_left_early, terminal };
  struct Case {
    const char* what;
    Output output;
  };
  const Case cases[] = {
      {"a file", Output::file},
      {"a pipe whose reader leaves after the first piece", Output::pipe_left_early},
      {"the terminal", Output::terminal},
  };
  const std::string shown = banner + scanning + reordered_report + "\n";
  const std::string asked = question + "y\r\n";
  const std::string applied = updating + reordered_report + updated + list_deleted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write("OV.ORB", usual_database());
    Call call = edit({"-e"}, editor("editor.sh", reorder_in_place));
    std::optional<std::string> at_question;
    call.terminal = std::vector<TerminalTurn>{
        {question, "y\n", [&] { at_question = read_file_bytes(path("out.log")); }}};
    ProcessOptions options = options_for(call);
    std::string program = OVRANK_PROGRAM;
    if (c.output == Output::file) {
      options.arguments = {"-c", "exec \"$0\" -e > out.log", OVRANK_PROGRAM};
      program = "/bin/sh";
    }
    if (c.output == Output::pipe_left_early)
      options.output_reader = ProcessOptions::OutputReader::leaves_after_first_piece;
    options.output_to_terminal = c.output == Output::terminal;
    const ProcessResult r = run_process(program, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (c.output == Output::terminal) {
      EXPECT_EQ(r.terminal, as_on_terminal(shown) + asked + as_on_terminal(applied));
    } else {
      EXPECT_EQ(r.terminal, as_on_terminal(reordered_report + "\n") + asked);
    }
    Tree expected = {{"OV.ORB", model::updated(usual_database(), reordered).database},
                     {"OVORB.BAK", usual_database()},
                     {"editor.sh", shell_script(reorder_in_place)}};
    if (c.output == Output::file) {
      EXPECT_EQ(at_question, shown);
      expected["out.log"] = shown + applied;
    }
    if (c.output == Output::terminal) {
      EXPECT_EQ(r.out, "");
    }
    if (c.output == Output::pipe_left_early) {
      EXPECT_FALSE(r.out.empty());
      EXPECT_EQ(r.out, (shown + applied).substr(0, r.out.size()));
    }
    expect_tree(tree(), expected);
  }
}

}  // namespace
}  // namespace ovrank::testing
