#include "arrange/arranger.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_forecaster.h"
#include "fake_terminal.h"

namespace ovrank {
namespace {

using testing::FakeTerminal;
using Names = std::vector<std::string>;
using Kind = ArrangeResult::Kind;

const Names slots{"AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"};
const std::string pause = "<pause>";

Names numbered(int count) {
  Names names;
  for (int i = 1; i <= count; ++i) names.push_back("SAT-" + std::to_string(i));
  return names;
}

// The script: bytes read by read, with a pause where it says so.
void play(FakeTerminal& terminal, const std::vector<std::string>& script) {
  for (const std::string& entry : script) {
    if (entry == pause)
      terminal.pause();
    else
      terminal.type(entry);
  }
}

// Checked after every run: the terminal took every byte and is back as it
// was before the arranger.
void expect_restored(const FakeTerminal& terminal) {
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  EXPECT_FALSE(terminal.raw());
  EXPECT_FALSE(terminal.alternate());
  EXPECT_TRUE(terminal.text_cursor_shown());
}

ArrangeResult arrange_on(FakeTerminal& terminal, const Names& names,
                         const Names& slot_names = slots) {
  return arrange(terminal, names, static_cast<int>(slot_names.size()),
                 testing::forecaster(slot_names));
}

TEST(Arranger, DoesWhatEachKeySays) {
  const struct {
    const char* what;
    std::vector<std::string> script;
    Kind kind;
    Names names;       // when done
    std::string counts;  // the counts on the bottom line before the end, when given
  } cases[] = {
      {"j J", {"jJ\r"}, Kind::done, {"AO-10", "NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"Down Ctrl-Down", {"\x1b[B\x1b[1;5B\r"}, Kind::done,
       {"AO-10", "NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"K at the top", {"K\x1b[1;5A\r"}, Kind::done, slots, ""},
      {"End K", {"\x1b[FK\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 15", "NOAA 18", "GOES 16", "ISS"}, ""},
      {"End Home J", {"\x1b[F\x1b[HJ\r"}, Kind::done,
       {"UO-11", "AO-10", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"v, moved up past the top", {"jvjKKK\r"}, Kind::done,
       {"UO-11", "NOAA 15", "AO-10", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"v, moved down past the bottom", {"jjjvjJJJ\r"}, Kind::done,
       {"AO-10", "UO-11", "NOAA 15", "GOES 16", "NOAA 18", "ISS"}, ""},
      {"PgDn k d", {"\x1b[6~kd", "\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 15", "NOAA 18", "GOES 16"},
       "Copied 5, dummies 0, deleted 1, duplicated 0"},
      {"PgDn PgUp d", {"\x1b[6~\x1b[5~d\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"v j J", {"jvjJ\r"}, Kind::done, {"AO-10", "NOAA 18", "UO-11", "NOAA 15", "ISS", "GOES 16"}, ""},
      {"v j d", {"vjd", "\r"}, Kind::done, {"NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 4, dummies 0, deleted 2, duplicated 0"},
      {"d q d: the key that answers the question does nothing else", {"dqd\r"}, Kind::done,
       {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"v j v ends the selection", {"vjvjd\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 18", "ISS", "GOES 16"},
       ""},
      {"c", {"c", "\r"}, Kind::done, {"AO-10", "AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 6, dummies 0, deleted 0, duplicated 1"},
      {"v j c", {"vjc", "\r"}, Kind::done,
       {"AO-10", "UO-11", "AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 6, dummies 0, deleted 0, duplicated 2"},
      {"a", {"aMETEOR\r", "\r"}, Kind::done,
       {"AO-10", "METEOR", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 6, dummies 1, deleted 0, duplicated 0"},
      {"a Backspace", {"aAB\x7f" "C\r\r"}, Kind::done,
       {"AO-10", "AC", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"a, 19 characters at most", {"aABCDEFGHIJKLMNOPQRSTUVWXYZ\r\r"}, Kind::done,
       {"AO-10", "ABCDEFGHIJKLMNOPQRS", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"a Esc drops it", {"aXY\x1b", pause, "\r"}, Kind::done, slots, ""},
      {"a with nothing typed", {"a\r\r"}, Kind::done, slots, ""},
      {"e, another case", {"e\x7f\x7f\x7f\x7f\x7f" "ao-10\r", "\r"}, Kind::done,
       {"ao-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 6, dummies 0, deleted 0, duplicated 0"},
      {"e, a typo", {"e\x7f" "1\r", "\r"}, Kind::done, {"AO-11", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"},
       "Copied 5, dummies 1, deleted 1, duplicated 0"},
      {"v j e, the name unchanged: the selection stays", {"vje\rd\r"}, Kind::done,
       {"NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"/", {"/noaa\rd\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"/ n", {"/noaa\rnd\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 15", "ISS", "GOES 16"}, ""},
      {"/ with no match", {"j/METEOR\rd\r"}, Kind::done, {"AO-10", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"s", {"s\r"}, Kind::done, {"AO-10", "GOES 16", "ISS", "NOAA 15", "NOAA 18", "UO-11"}, ""},
      {"v s", {"\x1b[Fkkvjjs\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 15", "GOES 16", "ISS", "NOAA 18"}, ""},
      {"u", {"ddu\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"u u U", {"dduuU\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"u u Ctrl-R", {"dduu\x12\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"x", {"dxx\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"? and any key", {"?jd\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"q, nothing changed", {"q"}, Kind::quit, {}, ""},
      {"q, answered n", {"dqn\r"}, Kind::done, {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"q, answered y", {"dqy"}, Kind::quit, {}, ""},
      {"q after undoing all", {"duq"}, Kind::quit, {}, ""},
      {"Esc, nothing changed", {"\x1b", pause}, Kind::quit, {}, ""},
      {"Esc, answered y", {"d\x1b", pause, "y"}, Kind::quit, {}, ""},
      {"Esc, answered Esc", {"d\x1b", pause, "\x1b", pause, "\r"}, Kind::done,
       {"UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}, ""},
      {"Ctrl-C", {"d\x03"}, Kind::quit, {}, ""},
      {"Ctrl-C while typing", {"aAB\x03"}, Kind::quit, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(80, 24);
    play(terminal, c.script);
    const ArrangeResult result = arrange_on(terminal, slots);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.names, c.names);
    if (!c.counts.empty()) {
      EXPECT_EQ(terminal.bottom().substr(0, c.counts.size()), c.counts);
    }
    expect_restored(terminal);
  }
}

// 197 moves take the first line to the bottom; as many undos bring the
// list back, and redos go forward again one move each.
TEST(Arranger, UndoesAndRedoesALongHistory) {
  FakeTerminal terminal(80, 24);
  terminal.type(std::string(197, 'J'));
  terminal.type(std::string(197, 'u') + "u");
  terminal.type(std::string(100, 'U'));
  terminal.type("\r");
  const ArrangeResult result = arrange_on(terminal, numbered(198), numbered(198));
  Names expected = numbered(198);
  expected.erase(expected.begin());
  expected.insert(expected.begin() + 100, "SAT-1");
  EXPECT_EQ(result.names, expected);
  EXPECT_EQ(terminal.row(22), ">101   SAT-1");
  expect_restored(terminal);
}

TEST(Arranger, ShowsEachLineWithItsNumberAndMark) {
  FakeTerminal terminal(80, 24);
  terminal.type("jc");
  terminal.type("\x1b[Fe\x7f" "X\r");
  arrange_on(terminal, {"AO-10", "UO-11", "\x1fM\xe9t\x01o ~\x7f", "ISS"});
  EXPECT_EQ(terminal.row(0), "ovrank - OV.ORB: 6 satellites, list: 5 lines" + std::string(29, ' ') + "? help");
  EXPECT_EQ(terminal.rows()[0], "   1   AO-10");
  EXPECT_EQ(terminal.rows()[1], "   2   UO-11");
  EXPECT_EQ(terminal.rows()[2], "   3 2 UO-11");
  EXPECT_EQ(terminal.rows()[3], "   4 + ?M?t?o ~?");
  EXPECT_EQ(terminal.rows()[4], ">  5 + ISX");
  EXPECT_EQ(terminal.rows()[5], "");
  EXPECT_TRUE(terminal.reversed_from(5, 0, 26));
  EXPECT_FALSE(terminal.reversed(4, 0));
  EXPECT_EQ(terminal.bottom(), "Copied 2, dummies 2, deleted 4, duplicated 1   Enter done  q quit");
}

TEST(Arranger, KeepsTheBytesOfANameItShowsAsQuestionMarks) {
  FakeTerminal terminal(80, 24);
  terminal.type("J\r");
  const ArrangeResult result = arrange_on(terminal, {"M\xe9t\x01o", "ISS"});
  EXPECT_EQ(result.names, (Names{"ISS", "M\xe9t\x01o"}));
}

TEST(Arranger, ShowsASelectionInReverseVideo) {
  FakeTerminal terminal(80, 24);
  terminal.type("jvjj");
  arrange_on(terminal, slots);
  // The bar is as wide as the longest row: number, mark and 19 characters.
  for (int row = 1; row <= 6; ++row) {
    EXPECT_EQ(terminal.reversed_from(row, 0, 26), row >= 2 && row <= 4) << row;
    EXPECT_FALSE(terminal.reversed(row, 26)) << row;
  }
  EXPECT_EQ(terminal.rows()[3], ">  4   NOAA 18");

  // Made upwards, the selection is lit down to where it began.
  FakeTerminal upwards(80, 24);
  upwards.type("jjjvkk");
  arrange_on(upwards, slots);
  for (int row = 1; row <= 6; ++row)
    EXPECT_EQ(upwards.reversed_from(row, 0, 26), row >= 2 && row <= 4) << row;
}

// The bottom line after each script, and whether the text cursor stood
// there for typing.
TEST(Arranger, SaysWhatItAsksAndWhatItFoundNot) {
  const std::string counts = "Copied 6, dummies 0, deleted 0, duplicated 0   Enter done  q quit";
  const struct {
    std::vector<std::string> script;
    std::string bottom;
    bool typing;
  } steps[] = {
      {{"/xyz"}, "Find: xyz", true},
      {{"/xyz\r"}, "Not found: xyz", false},
      {{"/xyz\r", "j"}, counts, false},
      {{"dq"}, "Discard your changes? [y/N]", false},
      {{"aAB"}, "Add: AB", true},
      {{"ej"}, "Edit: AO-10j", true},
      {{"aAB\x1b", pause}, counts, false},
      {{"u"}, "Nothing to undo", false},
      {{"e\ru"}, "Nothing to undo", false},
      {{"U"}, "Nothing to redo", false},
      {{"?"}, "Any key: back to the list", false},
      {{"dx?"}, "Any key: back to the list", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.bottom);
    FakeTerminal terminal(80, 24);
    play(terminal, step.script);
    arrange_on(terminal, slots);
    EXPECT_EQ(terminal.bottom(), step.bottom);
    EXPECT_EQ(terminal.text_cursor_shown_at_last_read(), step.typing);
    if (step.typing) {
      EXPECT_EQ(terminal.cursor_row(), 23);
      EXPECT_EQ(terminal.cursor_column(), static_cast<int>(step.bottom.size()));
    }
    expect_restored(terminal);
  }
}

// The pane stands above the counts, as high as its names need and at
// most half of the rows below the top line; its title is a bar.
TEST(Arranger, ShowsTheDeletedSatellitesInAPaneThatXToggles) {
  const std::string gap(16, ' ');  // after a name of 5 in a column of 21
  const struct {
    int columns;
    int rows;
    std::string keys;
    int title_row;
    Names below;  // the rows from the pane's title to the bottom
  } cases[] = {
      {80, 24, "dx", 21,
       {"Deleted satellites: 1", "AO-10",
        "Copied 5, dummies 0, deleted 1, duplicated 0   Enter done  q quit"}},
      {80, 24, "vjdx", 21,
       {"Deleted satellites: 2", "AO-10" + gap + "UO-11",
        "Copied 4, dummies 0, deleted 2, duplicated 0   Enter done  q quit"}},
      {80, 24, "vjjdx", 21,
       {"Deleted satellites: 3", "AO-10" + gap + "UO-11" + gap + "NOAA 15",
        "Copied 3, dummies 0, deleted 3, duplicated 0   Enter done  q quit"}},
      // Narrower than two columns of the pane: a name a row.
      {40, 24, "vjdx", 19,
       {"Deleted satellites: 2", "AO-10", "UO-11", "Copied 4, dummies 0,", "deleted 2, duplicated 0"}},
      // 7 rows below the top line: 3 for the pane, the title and 2 names.
      {40, 10, "vjjjdx", 5,
       {"Deleted satellites: 4", "AO-10", "UO-11", "Copied 2, dummies 0,", "deleted 4, duplicated 0"}},
      // Narrower than one column of the pane, every row cut short.
      {20, 10, "dx", 6, {"Deleted satellites:", "AO-10", "Copied 5, dummies 0", "deleted 1, duplicat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys + " on " + std::to_string(c.columns) + " by " + std::to_string(c.rows));
    FakeTerminal terminal(c.columns, c.rows);
    terminal.type(c.keys);
    arrange_on(terminal, slots);
    expect_restored(terminal);
    Names below;
    for (int r = c.title_row; r < c.rows; ++r) below.push_back(terminal.row(r));
    EXPECT_EQ(below, c.below);
    EXPECT_TRUE(terminal.reversed_from(c.title_row, 0, static_cast<std::size_t>(c.columns - 1)));
    EXPECT_FALSE(terminal.reversed(c.title_row + 1, 0));
  }

  FakeTerminal hidden(80, 24);
  hidden.type("vjdxx");
  arrange_on(hidden, slots);
  EXPECT_EQ(hidden.rows()[20], "");
}

TEST(Arranger, ShowsEveryKeyOnTheHelpScreenAtTheSmallestSize) {
  FakeTerminal terminal(40, 10);
  terminal.type("?");
  arrange_on(terminal, slots);
  const std::string help = [&] {
    std::string all;
    for (const std::string& row : terminal.rows()) all += row + "\n";
    return all;
  }();
  for (const char* key : {"Up", "Down", "PgUp", "PgDn", "Home", "End", " j ", " k:", "Ctrl-Up",
                          "Ctrl-Down", "v select", "d delete", "c copy", "a add", "e edit", "/ find",
                          "n find", "s sort", "u undo", "U Ctrl-R redo", "x deleted", "? this",
                          "Enter done", "q Esc quit", "Ctrl-C"})
    EXPECT_NE(help.find(key), std::string::npos) << key << " in\n" << help;

  // On a larger screen the rows below the help are blank.
  FakeTerminal tall(80, 24);
  tall.type("?");
  arrange_on(tall, slots);
  EXPECT_EQ(tall.rows()[6], "Enter done   q Esc quit (Ctrl-C: now)");
  EXPECT_EQ(tall.rows()[7], "");
}

// 198 lines on 80 by 24, then on 40 by 10: the cursor's line stays in view,
// the counts take two lines, and nothing is written past the edge.
TEST(Arranger, FollowsAResizeToLessThanTheListHolds) {
  FakeTerminal terminal(80, 24);
  terminal.type("\x1b[6~");
  terminal.resize_to(40, 10);
  terminal.type("\x1b[6~");
  terminal.type("\x1b[F");
  const ArrangeResult result = arrange_on(terminal, numbered(198), numbered(198));
  EXPECT_EQ(terminal.row(0), "ovrank  198 sat.  198 lines      ? help");
  EXPECT_EQ(terminal.row(7), ">198   SAT-198");
  EXPECT_EQ(terminal.row(8), "Copied 198, dummies 0,");
  EXPECT_EQ(terminal.row(9), "deleted 0, duplicated 0");
  EXPECT_EQ(result.kind, Kind::failed);  // the terminal closed at the end of the script
  EXPECT_EQ(result.error, 0);
  expect_restored(terminal);

  // At 40 by 10 a page is the 7 rows of the list.
  FakeTerminal small(40, 10);
  small.type("\x1b[6~\x1b[6~");
  arrange_on(small, numbered(198), numbered(198));
  EXPECT_EQ(small.row(1), "   9   SAT-9");
  EXPECT_EQ(small.row(7), "> 15   SAT-15");

  // Back at 80 by 24 with the cursor on the last line, the list fills the
  // screen down to it.
  FakeTerminal grown(40, 10);
  grown.type("\x1b[F");
  grown.resize_to(80, 24);
  arrange_on(grown, numbered(198), numbered(198));
  EXPECT_EQ(grown.row(1), " 177   SAT-177");
  EXPECT_EQ(grown.row(22), ">198   SAT-198");
  expect_restored(grown);

  // Grown from no row for the list, the list shows from its first line
  // down to the cursor's.
  FakeTerminal from_none(80, 2);
  from_none.type("jjjjj");
  from_none.resize_to(80, 24);
  arrange_on(from_none, numbered(198), numbered(198));
  EXPECT_EQ(from_none.row(1), "   1   SAT-1");
  EXPECT_EQ(from_none.row(6), ">  6   SAT-6");
  expect_restored(from_none);
}

// Narrower than a row of the list, the screen cuts every row short of its
// last column, the cursor's and a selection's too: the fake terminal takes
// a character there as a fault.
TEST(Arranger, FitsAScreenNarrowerThanItsRows) {
  FakeTerminal terminal(20, 10);
  terminal.type("jvj");
  arrange_on(terminal, slots);
  expect_restored(terminal);
  EXPECT_EQ(terminal.row(1), "   1   AO-10");
  EXPECT_EQ(terminal.row(3), ">  3   NOAA 15");
  EXPECT_TRUE(terminal.reversed_from(2, 0, 19));
  EXPECT_TRUE(terminal.reversed_from(3, 0, 19));

  // What is typed past the edge: the text cursor stays short of the last
  // column, on the last character shown.
  FakeTerminal typing(20, 10);
  typing.type("aABCDEFGHIJKLMNOPQRS");
  arrange_on(typing, slots);
  expect_restored(typing);
  EXPECT_EQ(typing.bottom(), "Add: ABCDEFGHIJKLMN");
  EXPECT_EQ(typing.cursor_column(), 18);

  // One column shows nothing, and the text cursor stands in it.
  FakeTerminal one_column(1, 10);
  one_column.type("jvjaAB");
  arrange_on(one_column, slots);
  expect_restored(one_column);
  EXPECT_EQ(one_column.cursor_column(), 0);
}

// Lower than the list, the screen follows the cursor. With room for one
// line of the list, that line is the cursor's, and a page is that line;
// with room for none, the top line and the counts are all. Narrow and low,
// the counts give up their first line for the list.
TEST(Arranger, FitsAScreenLowerThanItsList) {
  const std::string top80 = "ovrank - OV.ORB: 6 satellites, list: 6 lines" + std::string(29, ' ') + "? help";
  const std::string top40 = "ovrank  6 sat.  6 lines" + std::string(10, ' ') + "? help";
  const std::string counts = "Copied 6, dummies 0, deleted 0, duplicated 0   Enter done  q quit";
  const struct {
    int columns;
    int rows;
    std::string keys;
    Names screen;
  } cases[] = {
      {80, 3, "j", {top80, ">  2   UO-11", counts}},
      {80, 3, "\x1b[6~\x1b[6~", {top80, ">  3   NOAA 15", counts}},
      {80, 2, "j", {top80, counts}},
      {80, 1, "j", {top80}},
      {40, 3, "", {top40, ">  1   AO-10", "deleted 0, duplicated 0"}},
      {40, 4, "", {top40, ">  1   AO-10", "Copied 6, dummies 0,", "deleted 0, duplicated 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " by " + std::to_string(c.rows));
    FakeTerminal terminal(c.columns, c.rows);
    if (!c.keys.empty()) terminal.type(c.keys);
    arrange_on(terminal, slots);
    expect_restored(terminal);
    Names screen;
    for (int r = 0; r < c.rows; ++r) screen.push_back(terminal.row(r));
    EXPECT_EQ(screen, c.screen);
  }

  // With no row for the list, PgDn still moves one line.
  FakeTerminal lowest(80, 2);
  lowest.type("\x1b[6~d");
  lowest.type("\r");
  EXPECT_EQ(arrange_on(lowest, slots).names, (Names{"AO-10", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}));
  expect_restored(lowest);
}

// The top line, and the two rows at the bottom, at the widths where each
// gives up a part: the top line its long form and then its help, the
// counts the keys and then their single line.
TEST(Arranger, FitsTheTopLineAndTheCountsToTheWidth) {
  const std::string top = "ovrank - OV.ORB: 6 satellites, list: 6 lines";
  const std::string shortened = "ovrank  6 sat.  6 lines";
  const std::string counts = "Copied 6, dummies 0, deleted 0, duplicated 0";
  const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  const struct {
    int columns;
    std::string top;
    Names bottom;  // the last two rows
  } cases[] = {
      {66, top + blanks(15) + "? help", {"", counts + "   Enter done  q quit"}},
      {65, top + blanks(14) + "? help", {"", counts}},
      {53, top + "  ? help", {"", counts}},
      {52, shortened + blanks(22) + "? help", {"", counts}},
      {45, shortened + blanks(15) + "? help", {"", counts}},
      {44, shortened + blanks(14) + "? help", {"Copied 6, dummies 0,", "deleted 0, duplicated 0"}},
      {32, shortened + "  ? help", {"Copied 6, dummies 0,", "deleted 0, duplicated 0"}},
      {31, shortened, {"Copied 6, dummies 0,", "deleted 0, duplicated 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    FakeTerminal terminal(c.columns, 10);
    arrange_on(terminal, slots);
    expect_restored(terminal);
    EXPECT_EQ(terminal.row(0), c.top);
    EXPECT_EQ((Names{terminal.row(8), terminal.row(9)}), c.bottom);
  }
}

TEST(Arranger, WritesOnlyTheRowsThatChanged) {
  FakeTerminal terminal(80, 24);
  terminal.type("j");
  terminal.type("\x1b[B");
  terminal.resize_to(80, 24);
  arrange_on(terminal, numbered(198), numbered(198));
  EXPECT_LT(terminal.bytes_answering(0), 200u);
  EXPECT_LT(terminal.bytes_answering(1), 200u);
  // A new size draws every row.
  EXPECT_GT(terminal.bytes_answering(2), 24u * 20u);
  EXPECT_EQ(terminal.row(3), ">  3   SAT-3");

  // Typing over, the text cursor is hidden once; a key that changes
  // nothing then writes nothing.
  FakeTerminal typed(80, 24);
  typed.type("aX\x1b");
  typed.pause();
  typed.type("k");
  arrange_on(typed, slots);
  EXPECT_FALSE(typed.text_cursor_shown_at_last_read());
  EXPECT_EQ(typed.bytes_answering(2), 0u);
}

TEST(Arranger, AsksForTheOutcomeOnlyWhenTheListChanged) {
  int calls = 0;
  FakeTerminal terminal(80, 24);
  terminal.type("jjkk");
  terminal.type("J");
  terminal.type("vjk");
  terminal.type("\r");
  arrange(terminal, slots, 6, testing::forecaster(slots, &calls));
  EXPECT_EQ(calls, 2);
}

TEST(Arranger, PutsTheTerminalBackOnEveryWayOut) {
  FakeTerminal stopped(80, 24);
  stopped.type("d");
  stopped.stop(SIGTERM);
  const ArrangeResult result = arrange_on(stopped, slots);
  EXPECT_EQ(result.kind, Kind::stopped);
  EXPECT_EQ(result.signal, SIGTERM);
  expect_restored(stopped);

  FakeTerminal failing(80, 24);
  failing.type("jd");
  int calls = 0;
  const Forecaster throws = [&](const Names& names) {
    if (++calls > 1) throw std::runtime_error("no memory");
    return testing::forecast(slots, names);
  };
  EXPECT_THROW(arrange(failing, slots, 6, throws), std::runtime_error);
  expect_restored(failing);
}

}  // namespace
}  // namespace ovrank
