// The arrange run over the fake doors, with a fake terminal for the screen:
// what the arranged list makes of the database is what the screen shows and
// what the update does. (Its ways out are in ways_out_test.cc.)

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arrange/fake_terminal.h"
#include "arrange/key_table.h"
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

// The report shown once the arranger is done, and the update, are those of
// the arranged list.
TEST(ArrangeRun, TheArrangedListIsWhatTheUpdateApplies) {
  FakeHost host;
  lay_out(host, RunKind::export_run);
  give_screen(host, [](FakeTerminal& t) { t.type(arranging_keys); });
  EXPECT_EQ(run(host, {"--arrange", "--yes"}), 0) << host.err();
  const model::Update update = model::updated(expected().old_db, arranged_names());
  const std::string shown = update.report.substr(0, update.report.find(texts::updated)) + "\n";
  EXPECT_EQ(host.out(), banner + testing::scanning + shown + updating + update.report + list_deleted);
  EXPECT_EQ(host.err(), "");
  const Snapshot after = {{"/db", std::nullopt}, {database_path, update.database}, {backup_path, expected().old_db}};
  EXPECT_TRUE(same_files(host.snapshot(), after));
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

// What the run was asked for reaches the arranger: the help says what
// Enter leads to, and a list there before the run is said to be resumed.
TEST(ArrangeRun, TheArrangerIsToldWhatTheRunWasAskedFor) {
  const struct {
    std::vector<std::string> arguments;
    bool list_before;
    std::string keys;
    std::string shown;  // on a row of the screen, or the bottom line for no keys
  } cases[] = {
      {{"--arrange"}, false, "?G", "and the question whether to apply it"},
      {{"-ay"}, false, "?G", "applied at once (--yes)"},
      {{"-an"}, false, "?G", "nothing else is written (--dry-run)"},
      {{"--arrange"}, true, "", std::string(arranger_texts::resumed)},
      {{"--arrange"}, false, "", std::string(arranger_texts::start_hint)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.list_before ? ", a list there before" : "") + " " + c.keys);
    FakeHost host;
    lay_out(host, c.list_before ? RunKind::update : RunKind::export_run);
    const auto screen = std::make_shared<FakeTerminal>(200, 30);
    if (!c.keys.empty()) screen->type(c.keys);
    host.set_terminal_answer(std::nullopt);
    host.set_screen([screen] { return std::make_unique<SharedTerminal>(screen); });
    EXPECT_EQ(run(host, c.arguments), 1);
    if (c.keys.empty()) {
      EXPECT_EQ(screen->bottom(), c.shown);
      continue;
    }
    const std::vector<std::string> rows = screen->rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [&](const std::string& row) { return row.find(c.shown) != std::string::npos; }));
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
