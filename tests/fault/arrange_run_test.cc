// The arrange run over the fake doors, with a fake terminal for the screen:
// what the arranged list makes of the database is what the update does, and
// every way out without Enter leaves the files as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "arrange/fake_terminal.h"
#include "fault/arranged_list.h"
#include "fault/scenario.h"
#include "files/database.h"

namespace ovrank::fault {
namespace {

using testing::FakeTerminal;

// The run's terminal, handed over while the test keeps the screen behind
// it to read once the run is over.
class SharedTerminal : public Terminal {
 public:
  explicit SharedTerminal(std::shared_ptr<FakeTerminal> screen) : screen_(std::move(screen)) {}
  int enter_raw_mode() override { return screen_->enter_raw_mode(); }
  void leave_raw_mode() override { screen_->leave_raw_mode(); }
  TerminalInput read(int timeout_ms) override { return screen_->read(timeout_ms); }
  TerminalSize size() override { return screen_->size(); }
  int write(std::string_view bytes) override { return screen_->write(bytes); }

 private:
  std::shared_ptr<FakeTerminal> screen_;
};

TEST(ArrangeRun, TheArrangedListIsWhatTheUpdateApplies) {
  FakeHost host;
  lay_out(host, RunKind::export_run);
  give_screen(host, [](FakeTerminal& t) { t.type(arranging_keys); });
  EXPECT_EQ(run(host, {"--arrange", "--yes"}), 0) << host.err();
  const model::Update update = model::updated(expected().old_db, arranged_names());
  EXPECT_TRUE(same_bytes(host.file(database_path), update.database));
  EXPECT_TRUE(same_bytes(host.file(backup_path), expected().old_db));
  EXPECT_FALSE(host.exists(list_path));
  EXPECT_NE(host.out().find(update.report), std::string::npos) << host.out();
}

// The arranged list that cannot be written is no list to apply: the run
// stops with the failure, and the list that was there stays as it was.
TEST(ArrangeRun, AnArrangedListThatCannotBeWrittenChangesNothing) {
  FakeHost host;
  lay_out(host, RunKind::update);
  const Snapshot before = host.snapshot();
  give_screen(host, [](FakeTerminal& t) { t.type(arranging_keys); });
  host.fail_calls_starting("write " + new_list_path, ENOSPC);
  EXPECT_EQ(run(host, {"--arrange", "--yes"}), 1);
  // The lines wait in the stream's buffer, so the write fails as the file
  // is finished.
  EXPECT_EQ(host.err(), std::string(texts::error_creating_list) + ": No space left on device\n");
  EXPECT_TRUE(same_files(host.snapshot(), before));
}

// The top line counts the satellites of OV.ORB, the last slot's too and no
// trailing byte, and the marks come from the same rebuild as the report: a
// copied line is a duplicate, a new name a dummy.
TEST(ArrangeRun, TheScreenShowsWhatTheDatabaseHoldsAndWhatEachLineBecomes) {
  FakeHost host;
  lay_out(host, RunKind::export_run);
  tools::OrbBuilder database(150, 1);
  database.slot(0, "AO-10").slot(5, "UO-11").slot(slot_count - 1, "LAST");
  host.put_file(database_path, database.str());
  const auto screen = std::make_shared<FakeTerminal>(80, 24);
  screen->type("c");
  screen->type("\x1bOBaNEWSAT\r");
  screen->type("q");
  screen->type("y");
  host.set_terminal_answer(std::nullopt);
  host.set_screen([screen] { return std::make_unique<SharedTerminal>(screen); });
  EXPECT_EQ(run(host, {"--arrange"}), 1);
  EXPECT_NE(screen->row(0).find("OV.ORB: 3 satellites, list: 5 lines"), std::string::npos)
      << screen->row(0);
  std::vector<std::string> rows = screen->rows();
  rows.resize(5);
  EXPECT_EQ(rows, (std::vector<std::string>{"    1   AO-10", "    2 2 AO-10", "    3   UO-11",
                                            " >  4 + NEWSAT", "    5   LAST"}));
}

// Every way out without Enter changes nothing: a list this run exported
// goes again, one that was there before stays. A stop signal ends the run
// by that signal and writes nothing more.
TEST(ArrangeRun, EveryWayOutWithoutEnterChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(FakeTerminal&)> keys;
    std::string err;  // before the line on the list
    int signal;
  } const cases[] = {
      {"q", [](FakeTerminal& t) { t.type("q"); }, texts::arranger_quit, 0},
      {"changes, then q and y", [](FakeTerminal& t) { t.type("dqy"); }, texts::arranger_quit, 0},
      {"Ctrl-C, twice after a change", [](FakeTerminal& t) { t.type("J\x03\x03"); },
       texts::arranger_quit, 0},
      {"a stop signal", [](FakeTerminal& t) { t.stop(SIGTERM); }, "", SIGTERM},
      {"the terminal closed", [](FakeTerminal&) {}, texts::terminal_closed, 0},
  };
  for (const bool list_before : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (list_before ? ", a list there before" : ""));
      FakeHost host;
      lay_out(host, list_before ? RunKind::update : RunKind::export_run);
      const Snapshot before = host.snapshot();
      give_screen(host, c.keys);
      const int status = run(host, {"--arrange"});
      EXPECT_TRUE(same_files(host.snapshot(), before));
      EXPECT_EQ(host.ended_by_signal(), c.signal);
      if (c.signal) {
        EXPECT_EQ(status, -1);
        EXPECT_EQ(host.err(), "");
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_EQ(host.err(), c.err + (list_before ? texts::list_kept_unchanged : texts::declined));
    }
  }
}

// The top line counts the occupied slots of the whole database, whatever
// the list holds.
TEST(ArrangeRun, TheTopLineCountsTheSatellitesOfTheDatabase) {
  FakeHost host;
  lay_out(host, RunKind::update);
  const auto screen = std::make_shared<FakeTerminal>(80, 24);
  screen->type("q");
  host.set_terminal_answer(std::nullopt);
  host.set_screen([screen] { return std::make_unique<SharedTerminal>(screen); });
  EXPECT_EQ(run(host, {"--arrange"}), 1);
  const std::string lines = std::to_string(expected().list.names.size());
  EXPECT_NE(screen->row(0).find("OV.ORB: 40 satellites, list: " + lines + " lines"), std::string::npos)
      << screen->row(0);
}

// A terminal there at the start, but gone when the screen is to be drawn:
// the exported list goes again, and the run says what happened once.
TEST(ArrangeRun, ATerminalThatCannotBeOpenedChangesNothing) {
  for (const bool list_before : {false, true}) {
    SCOPED_TRACE(list_before ? "a list there before" : "exported");
    FakeHost host;
    lay_out(host, list_before ? RunKind::update : RunKind::export_run);
    const Snapshot before = host.snapshot();
    host.set_terminal_answer(std::nullopt);
    EXPECT_EQ(run(host, {"--arrange"}), 1);
    EXPECT_EQ(host.err(), std::string(texts::terminal_closed) +
                              (list_before ? texts::list_kept_unchanged : texts::declined));
    EXPECT_TRUE(same_files(host.snapshot(), before));
  }
}

// Without a terminal nothing is written, whatever the other options.
TEST(ArrangeRun, WithoutATerminalNothingIsWritten) {
  const std::vector<std::string> runs[] = {{"--arrange"}, {"-ay"}, {"-an"}};
  for (const std::vector<std::string>& arguments : runs) {
    FakeHost host;
    lay_out(host, RunKind::export_run);
    const Snapshot before = host.snapshot();
    EXPECT_EQ(run(host, arguments), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), texts::no_terminal_to_arrange);
    EXPECT_TRUE(same_files(host.snapshot(), before));
  }
}

}  // namespace
}  // namespace ovrank::fault
