// The edit run over the fake host: the failures of its own calls (running
// the editor, deleting a list that is not to be applied), and every call of
// an edit that ends in an update failed or interrupted in turn.

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>

#include "arrange/fake_terminal.h"
#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

const std::vector<std::string> edit_yes = {"--edit", "--yes"};

// The user's edit: the list saved with the edited names.
ProgramResult save_edited_list(FakeFileSystem& host, const std::string& file) {
  host.put_file(file, expected().list.bytes);
  return {ProgramResult::Outcome::exited, 0, 0};
}

void lay_out_edit(FakeHost& host) {
  lay_out(host, RunKind::export_run);
  host.set_editor(save_edited_list);
}

// An editor that cannot be started leaves no list this run exported, and a
// list that was there before as it was; a list that cannot go is told.
TEST(EditFailure, AnEditorThatCannotBeStartedChangesNothing) {
  struct Case {
    const char* what;
    bool list_before;
    bool removal_fails;
    std::string err_after_cause;
    bool list_after;
  };
  const Case cases[] = {
      {"exported", false, false, "Nothing was changed.\n", false},
      {"exported, not removable", false, true,
       with_cause("Couldn't delete SATNAMES.LST", EACCES) + "Nothing was changed.\n", true},
      {"there before", true, false, "Nothing was changed, and SATNAMES.LST is kept.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out_edit(host);
    if (c.list_before) host.put_file(list_path, expected().list.bytes);
    host.set_environment("EDITOR", "ed -s");
    host.fail_calls_starting("run_editor", ENOENT);
    if (c.removal_fails) host.fail_calls_starting("remove_if_there SATNAMES.LST", EACCES);
    EXPECT_EQ(run(host, edit_yes), 1);
    EXPECT_EQ(host.out(), banner + (c.list_before ? "" : testing::scanning));
    EXPECT_EQ(host.err(),
              with_cause("Couldn't run the editor \"ed -s\"", ENOENT) + c.err_after_cause);
    const std::string list = c.list_before ? expected().list.bytes : expected().exported;
    EXPECT_TRUE(same_bytes(host.file(list_path), (c.list_after ? std::optional<std::string>(list) : std::nullopt)));
    EXPECT_TRUE(same_bytes(host.file(database_path), expected().old_db));
    EXPECT_EQ(host.editor_commands(), std::vector<std::string>());
  }
}

// Without a terminal the question cannot be asked: unless the answer is
// given or not needed, the run refuses before it writes a list or starts
// the editor.
TEST(EditFailure, WithoutATerminalOnlyAnEditThatNeedsNoAnswerRuns) {
  const std::string refused = "There is no terminal to ask on, and no --yes.  Nothing was changed.\n";
  const std::string kept = "SATNAMES.LST is kept.  Run ovrank to apply it, or ovrank --edit to\n"
                           "edit it again.\n";
  struct Case {
    std::vector<std::string> arguments;
    bool list_before;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-e"}, false, 1, refused},
      {{"--edit"}, true, 1, refused + kept},
      {{"-ey"}, false, 0, ""},
      {{"-en"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.list_before ? " on a list" : ""));
    FakeHost host;
    lay_out_edit(host);
    if (c.list_before) host.put_file(list_path, expected().list.bytes);
    const std::vector<std::string> before = host.paths();
    EXPECT_EQ(run(host, c.arguments), c.status);
    EXPECT_EQ(host.err(), c.err);
    const bool ran = c.status == 0;
    EXPECT_EQ(host.editor_commands().size(), ran ? 1u : 0u);
    if (ran) continue;
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.paths(), before);
    EXPECT_TRUE(host.file(list_path) ==
                (c.list_before ? std::optional<std::string>(expected().list.bytes) : std::nullopt));
    // Not even a list that went again: nothing was written at all.
    for (const std::string& call : host.log())
      EXPECT_TRUE(call.rfind("open read", 0) == 0 || call.rfind("open", 0) != 0) << call;
  }
}

// A list that is not to be applied must go, or the next plain run applies
// it; when it cannot go, the run says so and fails.
TEST(EditFailure, AListToCallOffThatCannotBeDeletedIsAFailure) {
  struct Case {
    const char* what;
    std::string list;
    std::string said;
  };
  // A database that an update of its own list leaves as it is.
  const std::string compact = model::updated(expected().old_db, {"AO-10", "UO-11"}).database;
  const Case cases[] = {
      {"empty", "", "SATNAMES.LST holds no names.  Nothing was changed.\n"},
      {"unedited", model::exported_list(compact),
       "OV.ORB already has this order.  Nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out(host, RunKind::export_run);
    host.put_file(database_path, compact);
    host.put_file(list_path, c.list);
    host.fail_calls_starting("remove SATNAMES.LST", EACCES);
    EXPECT_EQ(run(host, edit_yes), 1);
    EXPECT_EQ(host.out(), banner + c.said);
    EXPECT_EQ(host.err(), with_cause("Couldn't delete SATNAMES.LST", EACCES));
    EXPECT_TRUE(same_bytes(host.file(database_path), compact));
    EXPECT_TRUE(same_bytes(host.file(list_path), c.list));
    EXPECT_FALSE(host.exists(backup_path));
  }
}

// A list that holds no names, or that would leave OV.ORB as it is, goes
// even after a dry run or an arrangement: kept, the next plain run would
// apply it, and an emptied list deletes every satellite.
TEST(EditFailure, AListThatChangesNothingGoesWhateverTheRun) {
  const std::string compact = model::updated(expected().old_db, {"AO-10", "UO-11"}).database;
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string list;  // as the editor or the arranger leaves it
    std::string said;
  };
  const std::string no_names = texts::list_holds_no_names;
  const std::string in_order = texts::already_in_order;
  const Case cases[] = {
      {"emptied, then --yes", edit_yes, "", no_names},
      {"emptied, then --dry-run", {"-en"}, "\r\n\r\n", no_names},
      {"unedited, then --dry-run", {"-en"}, model::exported_list(compact), in_order},
      {"unedited, arranged, then --dry-run", {"-an"}, model::exported_list(compact), in_order},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out(host, RunKind::export_run);
    host.put_file(database_path, compact);
    const std::string list = c.list;
    host.set_editor([list](FakeFileSystem& files, const std::string& file) {
      files.put_file(file, list);
      return ProgramResult{ProgramResult::Outcome::exited, 0, 0};
    });
    // The arranger is left at once with Enter: the list as it was.
    host.put_file(list_path, c.list);
    host.set_terminal_answer(std::nullopt);
    host.set_screen([] {
      auto terminal = std::make_unique<testing::FakeTerminal>(80, 24);
      terminal->type("\r");
      return terminal;
    });
    EXPECT_EQ(run(host, c.arguments), 0) << host.err();
    EXPECT_EQ(host.out(), banner + c.said + texts::list_deleted);
    EXPECT_EQ(host.err(), "");
    EXPECT_EQ(host.paths(), (std::vector<std::string>{"/db", database_path}));
  }
}

// The editor is the first of VISUAL and EDITOR that names one; an empty
// value, or blanks, names none, and vi is the editor then.
TEST(EditFailure, TheEditorIsTheFirstVariableThatNamesOne) {
  struct Case {
    std::optional<std::string> visual, editor;
    std::string runs;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "vi"}, {std::nullopt, "", "vi"},      {" \t", std::nullopt, "vi"},
      {"", "ed -s", "ed -s"},             {"code --wait", "ed", "code --wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    FakeHost host;
    lay_out_edit(host);
    if (c.visual) host.set_environment("VISUAL", *c.visual);
    if (c.editor) host.set_environment("EDITOR", *c.editor);
    EXPECT_EQ(run(host, edit_yes), 0) << host.err();
    EXPECT_EQ(host.editor_commands(), std::vector<std::string>{c.runs});
  }
}

// The question goes to the terminal only, and the editor runs before it.
TEST(EditFailure, TheAnswerDecidesAfterTheReport) {
  // A console may end the line with CR LF.
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>("yes"), std::optional<std::string>("YES\r"),
        std::optional<std::string>("no"), std::optional<std::string>()}) {
    FakeHost host;
    lay_out_edit(host);
    host.set_terminal_answer(answer);
    const int status = run(host, {"-e"});
    EXPECT_EQ(host.editor_commands(), std::vector<std::string>{"vi"});
    const std::string& report = expected().update.report;
    const std::string lines = report.substr(0, report.find("\nOV.ORB has been updated."));
    EXPECT_EQ(host.out().rfind(banner + testing::scanning + lines + "\n", 0), 0u) << host.out();
    // The terminal shows the report before the question.
    EXPECT_EQ(host.terminal(), lines + "\nApply these changes to OV.ORB? [y/N] " +
                                   (answer ? *answer + "\n" : std::string()));
    if (answer == "yes" || answer == "YES\r") {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(same_bytes(host.file(database_path), expected().update.database));
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(same_bytes(host.file(database_path), expected().old_db));
      EXPECT_TRUE(same_bytes(host.file(list_path), expected().list.bytes));
    }
  }
}

// What the list as edited is warned of comes with its report, and again
// with the update's, as the report itself does; the edit goes on.
TEST(EditFailure, AWarningAboutTheEditedListIsShown) {
  FakeHost host;
  lay_out(host, RunKind::export_run);
  host.set_editor([](FakeFileSystem& files, const std::string& file) {
    files.put_file(file, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
    return ProgramResult{ProgramResult::Outcome::exited, 0, 0};
  });
  EXPECT_EQ(run(host, edit_yes), 0);
  const std::string warning = texts::fill(texts::long_line, {"ABCDEFGHIJKLMNOPQRS"});
  EXPECT_EQ(host.err(), warning + warning);
}

std::vector<std::string> clean_edit_log() {
  FakeHost host;
  lay_out_edit(host);
  EXPECT_EQ(run(host, edit_yes), 0) << host.err();
  EXPECT_TRUE(same_bytes(host.file(database_path), expected().update.database));
  return host.log();
}

// Whatever failed, the old database is whole under one of its names, and a
// list that stays is the export or the user's edit, never a partial one.
void expect_data_whole(const FakeHost& host, int status, const std::string& where) {
  const Expected& e = expected();
  EXPECT_FALSE(host.exists(new_database_path)) << where;
  EXPECT_FALSE(host.exists(new_list_path)) << where;
  const std::optional<std::string> list = host.file(list_path);
  EXPECT_TRUE(!list || list == e.exported || list == e.list.bytes) << where;
  if (status == 0 && host.file(database_path) == e.update.database) {
    EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db)) << where;
    return;
  }
  EXPECT_EQ(status, 1) << where;
  EXPECT_FALSE(host.err().empty()) << where;
  EXPECT_TRUE(host.file(database_path) == e.old_db || host.file(backup_path) == e.old_db) << where;
}

TEST(EditFaultInjection, EveryFailedCallKeepsTheData) {
  const std::vector<std::string> log = clean_edit_log();
  long tried = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!FakeHost::may_fail(log[i])) continue;
    ++tried;
    const long n = static_cast<long>(i) + 1;
    const std::string where = "failing call " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out_edit(host);
    host.fail_call(n, EIO);
    const int status = run(host, edit_yes);
    ASSERT_TRUE(host.fault_fired()) << where;
    expect_data_whole(host, status, where);
  }
  std::cout << "[ points   ] edit: " << tried << " failure points tried" << std::endl;
}

TEST(EditFaultInjection, EveryInterruptionKeepsTheData) {
  const std::vector<std::string> log = clean_edit_log();
  for (std::size_t i = 0; i < log.size(); ++i) {
    const long n = static_cast<long>(i) + 1;
    const std::string where = "killed at call " + std::to_string(n) + ": " + log[i];
    FakeHost host;
    lay_out_edit(host);
    host.kill_at_call(n);
    ASSERT_EQ(run(host, edit_yes), -1) << where;
    const Expected& e = expected();
    const bool old_kept = host.file(database_path) == e.old_db || host.file(backup_path) == e.old_db;
    EXPECT_TRUE(old_kept || host.file(database_path) == e.update.database) << where;
    const std::optional<std::string> list = host.file(list_path);
    EXPECT_TRUE(!list || list == e.exported || list == e.list.bytes) << where;
  }
}

}  // namespace
}  // namespace ovrank::fault
