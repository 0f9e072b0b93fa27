// The edit run over the fake host: the failures of its own calls (running
// the editor, deleting a list that is not to be applied), and every call of
// an edit that ends in an update failed or interrupted in turn.

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <map>

#include "arrange/fake_terminal.h"
#include "fault/fault_loop.h"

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
      {"exported", false, false, texts::declined, false},
      {"exported, not removable", false, true,
       with_cause(texts::cant_delete_list, EACCES) + texts::declined, true},
      {"there before", true, false, texts::list_kept_unchanged, true},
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
    EXPECT_EQ(host.err(), with_cause(texts::fill(texts::cant_run_editor, {"ed -s"}), ENOENT) + c.err_after_cause);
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
  const std::string refused = texts::no_terminal;
  const std::string kept = texts::list_kept_for_later;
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
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, c.arguments), c.status);
    EXPECT_EQ(host.err(), c.err);
    const bool ran = c.status == 0;
    EXPECT_EQ(host.editor_commands().size(), ran ? 1u : 0u);
    if (ran) continue;
    EXPECT_EQ(host.out(), banner);
    EXPECT_TRUE(same_files(host.snapshot(), before));
    // Not even a list that went again: nothing reached the disk at all.
    EXPECT_EQ(host.disk_changes(), 0);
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
      {"empty", "", texts::list_holds_no_names},
      {"unedited", model::exported_list(compact), texts::already_in_order},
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
    EXPECT_EQ(host.err(), with_cause(texts::cant_delete_list, EACCES));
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
    EXPECT_TRUE(same_files(host.snapshot(), {{"/db", std::nullopt}, {database_path, compact}}));
  }
}

// The editor is the first of VISUAL and EDITOR that names one; an empty
// value, or blanks, names none, and vi is the editor then. (Neither set,
// and both set, are the end-to-end test's, with real editors.)
TEST(EditFailure, TheEditorIsTheFirstVariableThatNamesOne) {
  struct Case {
    std::optional<std::string> visual, editor;
    std::string runs;
  };
  const Case cases[] = {
      {std::nullopt, "", "vi"},
      {" \t", std::nullopt, "vi"},
      {"", "ed -s", "ed -s"},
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

// A console may end the answer's line with CR LF: the CR is no part of the
// answer. (The answers themselves, and the report on the terminal before
// the question, are the end-to-end test's, on a real terminal.)
TEST(EditFailure, TheCarriageReturnOfAConsoleIsNoPartOfTheAnswer) {
  const Expected& e = expected();
  const std::string& report = e.update.report;
  const std::string shown = banner + testing::scanning + report.substr(0, report.find(texts::updated)) + "\n";
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "YES" : "no");
    FakeHost host;
    lay_out_edit(host);
    host.set_terminal_answer(std::string(yes ? "YES\r" : "no\r"));
    const int status = run(host, {"-e"});
    Snapshot after = {{"/db", std::nullopt}, {database_path, e.old_db}, {list_path, e.list.bytes}};
    if (yes) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(host.out(), shown + updating + report + list_deleted);
      EXPECT_EQ(host.err(), "");
      after = {{"/db", std::nullopt}, {database_path, e.update.database}, {backup_path, e.old_db}};
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(host.out(), shown);
      EXPECT_EQ(host.err(), std::string(texts::declined) + texts::list_kept_for_later);
    }
    EXPECT_TRUE(same_files(host.snapshot(), after));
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

// What an edit --yes of the list as exported must look like when the call
// at the index fails: as the export's or the update's call would, and the
// list this run exported goes again where it is not applied, which is said
// on a line of its own after the failure (a failure without a line end of
// its own, as the free space's, gets one).
std::optional<Outcome> outcome_of_edit_failure(const std::vector<std::string>& log, std::size_t index,
                                               int cause) {
  const std::string failed_editor = with_cause(texts::fill(texts::cant_run_editor, {"vi"}), cause);
  std::optional<Outcome> outcome = log[index].rfind("run_editor", 0) == 0
                                       ? Outcome{1, failed_editor}
                                       : outcome_of_failure(log, index, cause, false);
  if (outcome && outcome->status == 1 && done_before(log, index, "rename " + new_list_path + " -> " + list_path) &&
      !done_before(log, index, "rename " + database_path + " -> " + backup_path)) {
    if (!outcome->err.empty() && outcome->err.back() != '\n') outcome->err += '\n';
    outcome->err += texts::declined;
  }
  return outcome;
}

// What the edit had written to standard output before the call at the
// index: the export's line, the report once the files are read, the
// update's line once the old database is the backup.
std::string said_by_edit_before(const std::vector<std::string>& log, std::size_t index) {
  const std::string& report = expected().update.report;
  std::string out = banner;
  if (done_before(log, index, "open create_new " + new_list_path)) out += testing::scanning;
  if (done_before(log, index + 1, "lock_directory /db/"))
    out += report.substr(0, report.find(texts::updated)) + "\n";
  if (done_before(log, index, "rename " + database_path + " -> " + backup_path)) out += updating;
  return out;
}

TriedRun edit_of_the_export() { return {database_in_db(), lay_out_edit, edit_yes}; }

// Every call of an edit --yes failed in turn: the run says exactly what
// failed, and nothing is changed but by the whole update.
TEST(EditFaultInjection, EveryFailedCallKeepsTheData) {
  const Expected& e = expected();
  const FaultLoop loop(edit_of_the_export());
  const std::vector<std::string>& log = loop.log();
  const long points = loop.each(Fault::failure, [&](const FaultedRun& r) {
    const std::optional<Outcome> outcome = outcome_of_edit_failure(log, r.at.index, r.at.cause);
    ASSERT_TRUE(outcome) << "no outcome known for " << r.at.where;
    EXPECT_EQ(r.status, outcome->status) << r.at.where;
    EXPECT_EQ(r.host.err(), outcome->err) << r.at.where;
    Snapshot after = {{"/db", std::nullopt}, {database_path, e.old_db}};
    std::string out = said_by_edit_before(log, r.at.index);
    if (r.status == 0) {
      after[database_path] = e.update.database;
      after[backup_path] = e.old_db;
      out = said_by_edit_before(log, log.size()) + e.update.report;
      if (outcome->err.empty()) out += list_deleted;
    }
    // From the first change on, the list is the update's: it stays while
    // the update does not take it.
    const bool update_began = done_before(log, r.at.index, "rename " + database_path + " -> " + backup_path);
    if (update_began && !(r.status == 0 && outcome->err.empty())) after[list_path] = e.list.bytes;
    EXPECT_TRUE(same_files(r.host.snapshot(), after)) << r.at.where;
    EXPECT_EQ(r.host.out(), out) << r.at.where;
  }, {EIO, EACCES, ENOSPC});
  std::cout << "[ points   ] edit: " << points << " failure points tried" << std::endl;
}

// A stop signal before every call of an edit of the exported list that the
// user answers no: the exported list goes with the signal, unless the
// answer had kept it; while the editor runs the signal waits for its end.
// Nothing is written after the signal, and only the export's own leftover,
// before the list takes its name, may stay.
TEST(EditFaultInjection, EveryStopSignalTakesTheExportedListUnlessKept) {
  const Expected& e = expected();
  TriedRun answered_no = edit_of_the_export();
  answered_no.files = [](FakeHost& host) {
    lay_out_edit(host);
    host.set_terminal_answer(std::string("n"));
  };
  answered_no.arguments = {"--edit"};
  answered_no.status = 1;
  const FaultLoop loop(answered_no);
  const std::vector<std::string>& log = loop.log();
  long kept = 0;
  loop.each(Fault::stop_signal, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    EXPECT_EQ(r.host.ended_by_signal(), testing::interrupt_signal) << r.at.where;
    EXPECT_EQ(r.host.err(), "") << r.at.where;
    const bool answered = done_before(log, r.at.index, "ask_terminal");
    kept += answered ? 1 : 0;
    Snapshot after = {{"/db", std::nullopt}, {database_path, e.old_db}};
    if (answered) after[list_path] = e.list.bytes;
    Snapshot left = r.host.snapshot();
    if (!done_before(log, r.at.index, "rename " + new_list_path + " -> " + list_path)) left.erase(new_list_path);
    EXPECT_TRUE(same_files(left, after)) << r.at.where;
  });
  EXPECT_GT(kept, 0);
}

// An edit stopped dead at every call: the old database is whole under one
// of its names, or the update complete; a list that stays is the export or
// the user's edit, never a partial one; and the next plain run does with
// them what it does with any files.
TEST(EditFaultInjection, EveryInterruptionKeepsTheData) {
  const Expected& e = expected();
  const FaultLoop loop(edit_of_the_export());
  std::map<std::string, long> next_runs;
  loop.each(Fault::kill, [&](const FaultedRun& r) {
    EXPECT_EQ(r.status, -1) << r.at.where;
    const std::optional<std::string> database = r.host.file(database_path);
    const bool old_kept = database == e.old_db || (!database && r.host.file(backup_path) == e.old_db);
    EXPECT_TRUE(old_kept || (database == e.update.database && r.host.file(backup_path) == e.old_db))
        << r.at.where;
    const std::optional<std::string> list = r.host.file(list_path);
    EXPECT_TRUE(!list || list == e.exported || list == e.list.bytes) << r.at.where;
    ++next_runs[expect_next_plain_run(loop, r.host, r.at.where)];
  });
  // Each way the next run can go was met.
  EXPECT_EQ(next_runs.size(), 3u);
}

}  // namespace
}  // namespace ovrank::fault
