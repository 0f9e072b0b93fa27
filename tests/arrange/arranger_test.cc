// The arranger on a fake terminal, with the program's own forecast: what
// each key does to the list, what the screen shows at each size, what it
// costs to draw, and that every way out gives the terminal back.
#include "arrange/arranger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrange/key_table.h"
#include "fake_terminal.h"
#include "program_forecaster.h"
#include "support/lines.h"

namespace ovrank {
namespace {

using testing::FakeTerminal;
using Names = std::vector<std::string>;
using Kind = ArrangeResult::Kind;
namespace texts = arranger_texts;

const Names slots{"AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"};
const std::string pause = "<pause>";
const std::string start_hint(texts::start_hint);

using testing::numbered;

Names without(Names names, std::initializer_list<const char*> gone) {
  for (const char* name : gone) names.erase(std::find(names.begin(), names.end(), name));
  return names;
}

std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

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
  EXPECT_FALSE(terminal.bracketed_paste());
  EXPECT_TRUE(terminal.plain_style());
}

ArrangeRequest request_for(const Names& names, const Names& slot_names = slots) {
  ArrangeRequest request;
  request.names = names;
  request.satellites = static_cast<int>(slot_names.size());
  return request;
}

ArrangeResult arrange_on(FakeTerminal& terminal, const Names& names,
                         const Names& slot_names = slots) {
  return arrange(terminal, request_for(names, slot_names), testing::program_forecaster(slot_names));
}

// "*>  7 + NAME": the tag, the cursor, the line's number, its mark.
std::string row_of(std::size_t line, const std::string& name, const std::string& marks = "  ",
                   char mark = ' ') {
  std::string number = std::to_string(line);
  return (marks + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + ' ' +
          mark + ' ' + name);
}

TEST(Arranger, DoesWhatEachKeySays) {
  const struct {
    const char* what;
    std::vector<std::string> script;
    Kind kind;
    Names names;  // when done
  } cases[] = {
      {"j J", {"jJ\r"}, Kind::done, {"AO-10", "NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}},
      {"Down Ctrl-Down",
       {"\x1b[B\x1b[1;5B\r"},
       Kind::done,
       {"AO-10", "NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}},
      {"K at the top", {"K\x1b[1;5A\r"}, Kind::done, slots},
      {"G K", {"GK\r"}, Kind::done, {"AO-10", "UO-11", "NOAA 15", "NOAA 18", "GOES 16", "ISS"}},
      {"End Home J",
       {"\x1b[F\x1b[HJ\r"},
       Kind::done,
       {"UO-11", "AO-10", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"a count with j", {"3jd\r"}, Kind::done, without(slots, {"NOAA 18"})},
      {"a count with k", {"G2kd\r"}, Kind::done, without(slots, {"NOAA 18"})},
      {"a count with J",
       {"3J\r"},
       Kind::done,
       {"UO-11", "NOAA 15", "NOAA 18", "AO-10", "ISS", "GOES 16"}},
      {"a count with K",
       {"G4K\r"},
       Kind::done,
       {"AO-10", "GOES 16", "UO-11", "NOAA 15", "NOAA 18", "ISS"}},
      {"a count with G", {"4Gd\r"}, Kind::done, without(slots, {"NOAA 18"})},
      {"a count with d", {"j3d\r"}, Kind::done, {"AO-10", "ISS", "GOES 16"}},
      {"a count past the end", {"99jd\r"}, Kind::done, without(slots, {"GOES 16"})},
      {"a count that Esc drops", {"3\x1b", pause, "d\r"}, Kind::done, without(slots, {"AO-10"})},
      {"a count that another key drops", {"3ud\r"}, Kind::done, without(slots, {"AO-10"})},
      {": to a line", {":5\rd\r"}, Kind::done, without(slots, {"ISS"})},
      {": past the last line", {":99\rd\r"}, Kind::done, without(slots, {"GOES 16"})},
      {": with no number", {":x\rd\r"}, Kind::done, without(slots, {"AO-10"})},
      {"every line deleted, a move, then a name added", {"6djGaX\r\r"}, Kind::done, {"X"}},
      {"Space tags and goes down, t",
       {" j t\r"},
       Kind::done,
       {"AO-10", "NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}},
      {"Insert tags, b",
       {"\x1b[2~\x1b[2~b\r"},
       Kind::done,
       {"NOAA 15", "NOAA 18", "ISS", "GOES 16", "AO-10", "UO-11"}},
      {"Space again untags", {" k d\r"}, Kind::done, without(slots, {"UO-11"})},
      {"m", {" jj Gm\r"}, Kind::done, {"UO-11", "NOAA 15", "ISS", "GOES 16", "AO-10", "NOAA 18"}},
      {"M", {" jj GM\r"}, Kind::done, {"UO-11", "NOAA 15", "ISS", "AO-10", "NOAA 18", "GOES 16"}},
      {"m with nothing tagged", {"jm\r"}, Kind::done, slots},
      {"d on the tags, not the selection", {" jvjd\r"}, Kind::done, without(slots, {"AO-10"})},
      {"c on the tags",
       {" jj c\r"},
       Kind::done,
       {"AO-10", "UO-11", "NOAA 15", "NOAA 18", "AO-10", "NOAA 18", "ISS", "GOES 16"}},
      {"J moves the cursor's line, not the tags",
       {" jJ\r"},
       Kind::done,
       {"AO-10", "UO-11", "NOAA 18", "NOAA 15", "ISS", "GOES 16"}},
      {"v, moved up past the top",
       {"jvjKKK\r"},
       Kind::done,
       {"UO-11", "NOAA 15", "AO-10", "NOAA 18", "ISS", "GOES 16"}},
      {"v, moved down past the bottom",
       {"jjjvjJJJ\r"},
       Kind::done,
       {"AO-10", "UO-11", "NOAA 15", "GOES 16", "NOAA 18", "ISS"}},
      {"v with a count of J",
       {"vj2J\r"},
       Kind::done,
       {"NOAA 15", "NOAA 18", "AO-10", "UO-11", "ISS", "GOES 16"}},
      {"v j d", {"vjd\r"}, Kind::done, {"NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"v j v ends the selection", {"vjvjd\r"}, Kind::done, without(slots, {"NOAA 15"})},
      {"v j c",
       {"vjc\r"},
       Kind::done,
       {"AO-10", "UO-11", "AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"v t", {"jjvjt\r"}, Kind::done, {"NOAA 15", "NOAA 18", "AO-10", "UO-11", "ISS", "GOES 16"}},
      {"s sorts naturally",
       {"s\r"},
       Kind::done,
       {"AO-10", "GOES 16", "ISS", "NOAA 15", "NOAA 18", "UO-11"}},
      {"v s",
       {"\x1b[Fkkvjjs\r"},
       Kind::done,
       {"AO-10", "UO-11", "NOAA 15", "GOES 16", "ISS", "NOAA 18"}},
      {"s u", {"su\r"}, Kind::done, slots},
      {"a",
       {"aMETEOR\r\r"},
       Kind::done,
       {"AO-10", "METEOR", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"a twice adds below the name added",
       {"aX\raY\r\r"},
       Kind::done,
       {"AO-10", "X", "Y", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"a, as the list reads it back",
       {"aMETEOR  \r\r"},
       Kind::done,
       {"AO-10", "METEOR", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"a, blanks only", {"a   \r\r"}, Kind::done, slots},
      {"a, 19 characters at most",
       {"aABCDEFGHIJKLMNOPQRSTUVWXYZ\r\r"},
       Kind::done,
       {"AO-10", "ABCDEFGHIJKLMNOPQRS", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"a Esc drops it", {"aXY\x1b", pause, "\r"}, Kind::done, slots},
      {"a Ctrl-C drops it, and nothing else",
       {"daXY\x03\r"},
       Kind::done,
       without(slots, {"AO-10"})},
      {"a with nothing typed", {"a\r\r"}, Kind::done, slots},
      {"e, another case",
       {"e\x15"
        "ao-10\r\r"},
       Kind::done,
       {"ao-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"e, Left Delete Home",
       {"e\x1b[D\x1b[D\x1b[3~\x1b[Hx\r\r"},
       Kind::done,
       {"xAO-0", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"e, Ctrl-W",
       {"jje\x17"
        "16\r\r"},
       Kind::done,
       {"AO-10", "UO-11", "NOAA 16", "NOAA 18", "ISS", "GOES 16"}},
      {"e, the name unchanged: the selection stays",
       {"vje\rd\r"},
       Kind::done,
       {"NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"~", {"~\r"}, Kind::done, {"Ao-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"~ ~", {"~~\r"}, Kind::done, {"ao-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"~ ~ ~: as it was", {"~~~\r"}, Kind::done, slots},
      {"~ u", {"~~u\r"}, Kind::done, {"Ao-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"/", {"/noaa\rd\r"}, Kind::done, without(slots, {"NOAA 15"})},
      {"/ n", {"/noaa\rnd\r"}, Kind::done, without(slots, {"NOAA 18"})},
      {"/ N, round from the end", {"/noaa\rNd\r"}, Kind::done, without(slots, {"NOAA 18"})},
      {"n with no find before", {"nd\r"}, Kind::done, without(slots, {"AO-10"})},
      {"/ with no match", {"j/METEOR\rd\r"}, Kind::done, without(slots, {"UO-11"})},
      {"u", {"ddu\r"}, Kind::done, without(slots, {"AO-10"})},
      {"u u U", {"dduuU\r"}, Kind::done, without(slots, {"AO-10"})},
      {"u u Ctrl-R", {"dduu\x12\r"}, Kind::done, without(slots, {"AO-10"})},
      {"x", {"dxx\r"}, Kind::done, without(slots, {"AO-10"})},
      {"? and any key", {"?jd\r"}, Kind::done, slots},
      {"q, nothing changed", {"q"}, Kind::quit, {}},
      {"q, answered n", {"dqn\r"}, Kind::done, without(slots, {"AO-10"})},
      {"q, answered with another key, which does nothing else",
       {"dqd\r"},
       Kind::done,
       without(slots, {"AO-10"})},
      {"q, answered y", {"dqy"}, Kind::quit, {}},
      {"q after undoing all", {"duq"}, Kind::quit, {}},
      {"Esc, nothing changed", {"\x1b", pause}, Kind::quit, {}},
      {"Esc, answered y", {"d\x1b", pause, "y"}, Kind::quit, {}},
      {"Esc, answered Esc",
       {"d\x1b", pause, "\x1b", pause, "\r"},
       Kind::done,
       without(slots, {"AO-10"})},
      {"Ctrl-C, nothing changed", {"\x03"}, Kind::quit, {}},
      {"Ctrl-C, answered Ctrl-C", {"d\x03\x03"}, Kind::quit, {}},
      {"Ctrl-C, answered Enter", {"d\x03\r\r"}, Kind::done, without(slots, {"AO-10"})},
      {"Ctrl-C in the help", {"?\x03"}, Kind::quit, {}},
      {"Alt-y is no answer", {"dq\x1byn\r"}, Kind::done, without(slots, {"AO-10"})},
      {"Alt-q does not quit", {"\x1bq\r"}, Kind::done, slots},
      {"a mouse report is no keys", {"\x1b[M d\x7f\r"}, Kind::done, slots},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(80, 24);
    play(terminal, c.script);
    const ArrangeResult result = arrange_on(terminal, slots);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.names, c.names);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.error, 0);
    expect_restored(terminal);
  }
}

// Pasted text is never keys: in the list and the add prompt each line is a
// name, added in one step; in the other prompts its first line is typed.
TEST(Arranger, TakesAPasteAsTextNeverAsKeys) {
  const struct {
    const char* what;
    std::string keys;
    Names names;
  } cases[] = {
      {"in the list",
       pasted("SPARE 1\r\nsat dove") + "\r",
       {"AO-10", "SPARE 1", "sat dove", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"in the list, undone in one step", pasted("SPARE 1\r\nsat dove") + "u\r", slots},
      {"as the list reads it back",
       "G" + pasted("ISS  \r\n   \r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n") + "\r",
       {"AO-10", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16", "ISS", "ABCDEFGHIJKLMNOPQRS"}},
      {"in the add prompt, joined to what was typed",
       "aX" + pasted("Y\r\nZ") + "\r",
       {"AO-10", "XY", "Z", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"in the edit prompt",
       "e\x15" + pasted("NEW 1\r\nq") + "\r\r",
       {"NEW 1", "UO-11", "NOAA 15", "NOAA 18", "ISS", "GOES 16"}},
      {"in the find prompt", "/" + pasted("iss\r\nd") + "\rd\r", without(slots, {"ISS"})},
      {"in the : prompt", ":" + pasted("4\nd") + "\rd\r", without(slots, {"NOAA 18"})},
      {"at the question", "dq" + pasted("y") + "n\r", without(slots, {"AO-10"})},
      {"on the help", "?" + pasted("d") + "q", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(80, 24);
    terminal.type(c.keys);
    EXPECT_EQ(arrange_on(terminal, slots).names, c.names);
    expect_restored(terminal);
  }
}

// The bottom line after each script, and where the text cursor stood for
// typing.
TEST(Arranger, SaysOnTheBottomLineWhatItAsksAndWhatCanBeDone) {
  const std::string select_hint = fill(texts::selection_hint, {"2"});
  const auto said = [](std::string_view text) { return std::string(text); };
  // The bottom line shows no blank at its end.
  const std::string question = said(texts::discard_question.substr(0, texts::discard_question.size() - 1));
  const struct {
    std::vector<std::string> script;
    std::string bottom;
    int typing_at;  // -1: no text cursor
  } steps[] = {
      {{""}, start_hint, -1},
      {{"/xyz"}, said(texts::find_prompt) + "xyz", 9},
      {{"/xyz\r"}, fill(texts::not_found, {"xyz"}), -1},
      {{"/xyz\r", "j"}, start_hint, -1},
      {{"dq"}, question, -1},
      {{"d\x03"}, question, -1},
      {{"aAB"}, said(texts::add_prompt) + "AB", 7},
      {{"aAB\x1b[D"}, said(texts::add_prompt) + "AB", 6},
      {{"ej"}, said(texts::edit_prompt) + "AO-10j", 12},
      {{":12"}, said(texts::line_prompt) + "12", 14},
      {{"aABCDEFGHIJKLMNOPQRST"}, said(texts::add_prompt) + "ABCDEFGHIJKLMNOPQRS   " + said(texts::too_long), 24},
      {{"aABCDEFGHIJKLMNOPQRST", "\x7f"}, said(texts::add_prompt) + "ABCDEFGHIJKLMNOPQR", 23},
      {{"aAB\x1b", pause}, start_hint, -1},
      {{"u"}, said(texts::nothing_to_undo), -1},
      {{"e\ru"}, said(texts::nothing_to_undo), -1},
      {{"U"}, said(texts::nothing_to_redo), -1},
      {{"?"}, std::string(texts::help_hint), -1},
      {{"m"}, said(texts::tag_first), -1},
      {{"M"}, said(texts::tag_first), -1},
      {{" "}, fill(texts::tags_hint, {"1"}), -1},
      {{"vj"}, select_hint, -1},
      {{" vj"}, select_hint, -1},
      {{"12"}, fill(texts::count_hint, {"12"}), -1},
      {{"12\x1b", pause}, start_hint, -1},
      {{"/noaa\rn"}, start_hint, -1},
      {{"/noaa\rnn"}, said(texts::search_wrapped), -1},
      {{"n"}, said(texts::find_first), -1},
      {{":0\r"}, fill(texts::no_such_line, {"0"}), -1},
      {{"\t"}, said(texts::none_deleted), -1},
      {{"d\t"}, said(texts::pane_hidden), -1},
      {{"dx\t"}, std::string(texts::pane_hint), -1},
      {{"\x1bq"}, start_hint, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.bottom);
    FakeTerminal terminal(80, 24);
    play(terminal, step.script);
    arrange_on(terminal, slots);
    EXPECT_EQ(terminal.bottom(), step.bottom);
    EXPECT_EQ(terminal.text_cursor_shown_at_last_read(), step.typing_at >= 0);
    if (step.typing_at >= 0) {
      EXPECT_EQ(terminal.cursor_row(), 23);
      EXPECT_EQ(terminal.cursor_column(), step.typing_at);
    }
    expect_restored(terminal);
  }

  // A list that was there before the run is said to be resumed, until the
  // first key.
  for (const bool key : {false, true}) {
    FakeTerminal terminal(80, 24);
    if (key) terminal.type("j");
    ArrangeRequest request = request_for(slots);
    request.resumed = true;
    arrange(terminal, request, testing::program_forecaster(slots));
    EXPECT_EQ(terminal.bottom(), key ? start_hint : std::string(texts::resumed));
  }
}

// The cursor's line after each script on a list of 198, as the top line
// tells it; a screen of 80 by 24 shows 21 lines of the list.
TEST(Arranger, MovesTheCursorAsFarAsTheKeysSay) {
  const struct {
    std::string keys;
    int line;
  } cases[] = {
      {"j", 2},
      {"5j", 6},
      {"G", 198},
      {"G5k", 193},
      {"23G", 23},
      {"Gg", 1},
      {"0j", 2},
      {"10G", 10},
      {"999G", 198},
      {"1234567G", 198},
      {"\x04", 11},
      {"\x04\x04\x15", 11},
      {"\x1b[6~", 22},
      {"\x1b[6~\x1b[5~", 1},
      {":150\r", 150},
      {":0\r", 1},
      {"\x1b[F", 198},
      {"\x1b[F\x1b[H", 1},
      {"/sat-19\rn", 190},
      {"/sat-19\rN", 198},
      {"G/sat-1\r", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    FakeTerminal terminal(80, 24);
    terminal.type(c.keys);
    arrange_on(terminal, numbered(198), numbered(198));
    const std::string position = "line " + std::to_string(c.line) + "/198";
    EXPECT_NE(terminal.row(0).find(position), std::string::npos) << terminal.row(0);
  }
}

// A line that a find or a jump lands on stands in the middle of the 21 rows
// of the list when the list must scroll; a move of a line or a page scrolls
// no further than it must.
TEST(Arranger, ShowsALineThatAJumpLandsOnInTheMiddle) {
  const struct {
    std::vector<std::string> script;
    int row;  // the cursor's row on the screen
  } cases[] = {
      {{"100G"}, 11},       {{"100G", "j"}, 12},          {{"/sat-150\r"}, 11},
      {{"G"}, 21},          {{std::string(25, 'j')}, 21}, {{"\x1b[6~"}, 21},
      {{"G", "20k"}, 1},    {{"30G", "5G"}, 5},           {{"180G", "g"}, 1},
      {{":60\r"}, 11},      {{"100G", "/sat-1\r"}, 12},  // SAT-101, in view
      {{"G", "15G"}, 11},   {{"G", "11G"}, 11},          {{"G", "10G"}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.back());
    FakeTerminal terminal(80, 24);
    play(terminal, c.script);
    arrange_on(terminal, numbered(198), numbered(198));
    EXPECT_EQ(terminal.row(c.row).substr(0, 2), " >");
  }
}

// Whole screens at the smallest size, at 80 by 24 and at 120 by 40, after
// a few keys and a new size: the top line, the list with its tags and
// marks, the deleted satellites below or beside it, the counts, the bottom
// line. Below 40 by 10 nothing but a word on the size.
// The top line at 40 columns: "? help" ends in the last column but one.
std::string top_at_40(const std::string& text) {
  return text + std::string(33 - text.size(), ' ') + "? help";
}

TEST(Arranger, LaysTheScreenOutForItsSize) {
  const std::string hint = start_hint.substr(0, 39);
  const struct {
    const char* what;
    int columns;
    int rows;
    std::vector<std::string> script;
    TerminalSize resize;  // after the script, when it has columns
    Names screen;
  } cases[] = {
      // Four satellites deleted, with room for the title and two rows.
      {"40 by 10, the pane below",
       40,
       10,
       {"vjjjdx"},
       {0, 0},
       {top_at_40("6 sat.  2 lines  1/2"), row_of(1, "ISS", " >"), row_of(2, "GOES 16"), "",
        "Deleted satellites: 4", "AO-10", "and 3 more", "Copied 2, dummies 0,",
        "deleted 4, duplicated 0", hint}},
      {"40 by 10, tags and marks",
       40,
       10,
       {"cG aX\r"},
       {0, 0},
       {top_at_40("6 sat.  8 lines  8/8"), row_of(3, "UO-11"), row_of(4, "NOAA 15"),
        row_of(5, "NOAA 18"), row_of(6, "ISS"), row_of(7, "GOES 16", "* "),
        row_of(8, "X", " >", '+'), "Copied 7, dummies 1,", "deleted 0, duplicated 1",
        "1 tagged  m/M move here  t/b top/end  d"}},
      {"80 by 24 to 40 by 10: the cursor's line stays",
       80,
       24,
       {"jjjj"},
       {40, 10},
       {top_at_40("6 sat.  6 lines  5/6"), row_of(1, "AO-10"), row_of(2, "UO-11"),
        row_of(3, "NOAA 15"), row_of(4, "NOAA 18"), row_of(5, "ISS", " >"), row_of(6, "GOES 16"),
        "Copied 6, dummies 0,", "deleted 0, duplicated 0", hint}},
      {"39 by 10",
       39,
       10,
       {"d"},
       {0, 0},
       {"The window is too small: 40x10 at leas", "", "", "", "", "", "", "", "", ""}},
      {"40 by 9, then 40 by 10: the keys typed meanwhile did nothing",
       40,
       9,
       {"dd"},
       {40, 10},
       {top_at_40("6 sat.  6 lines  1/6"), row_of(1, "AO-10", " >"), row_of(2, "UO-11"),
        row_of(3, "NOAA 15"), row_of(4, "NOAA 18"), row_of(5, "ISS"), row_of(6, "GOES 16"),
        "Copied 6, dummies 0,", "deleted 0, duplicated 0", hint}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(c.columns, c.rows);
    play(terminal, c.script);
    if (c.resize.columns) terminal.resize_to(c.resize.columns, c.resize.rows);
    arrange_on(terminal, slots);
    expect_restored(terminal);
    EXPECT_EQ(terminal.screen(), c.screen);
  }
}

// The list at 120 columns and more stands beside the pane, which starts here.
constexpr std::size_t pane_column = 29;

std::string beside(const std::string& list_row, const std::string& pane) {
  return list_row + std::string(pane_column - list_row.size(), ' ') + pane;
}

// 198 satellites on 120 by 40 and 80 by 24, with two tagged, two deleted, a
// dummy, a duplicate and a line past the last slot: beside the list at 120
// columns, the deleted satellites; below it, the counts, with the line
// that is not read in bold.
TEST(Arranger, ShowsAFullListWithItsPaneAndItsCounts) {
  std::vector<std::string> names = numbered(198);
  names.insert(names.begin() + 3, "NEW");
  names.insert(names.end(), {"SAT-5", "SAT-6"});
  const std::string keys =
      "2Gdd"
      "4G "
      "7G "
      ":199\r";
  const std::string counts = "Copied 197, dummies 1, deleted 2, duplicated 1";
  {
    FakeTerminal wide(120, 40);
    wide.type(keys);
    arrange_on(wide, names, numbered(198));
    expect_restored(wide);
    EXPECT_EQ(wide.row(0), "ovrank - OV.ORB: 198 satellites, list: 199 lines   line 199/199" +
                               std::string(50, ' ') + "? help");
    EXPECT_EQ(wide.row(1), beside(row_of(163, "SAT-164"), "Deleted satellites: 2"));
    EXPECT_EQ(wide.row(2),
              beside(row_of(164, "SAT-165"), "SAT-2" + std::string(16, ' ') + "SAT-3"));
    EXPECT_EQ(wide.row(36), row_of(198, "SAT-5", "  ", '2'));
    EXPECT_EQ(wide.row(37), row_of(199, "SAT-6", " >", '-'));
    EXPECT_EQ(wide.row(38), counts + "   1 line past slot 198 is not read");
    EXPECT_EQ(wide.bottom(), fill(texts::tags_hint, {"2"}));
    EXPECT_TRUE(wide.reversed_from(1, pane_column, 90));
    EXPECT_TRUE(wide.reversed_from(37, 0, 27));
    EXPECT_FALSE(wide.reversed(36, 0));
    EXPECT_TRUE(wide.bold(38, static_cast<int>(counts.size() + 3)));
    EXPECT_FALSE(wide.bold(38, 0));
  }
  FakeTerminal narrow(80, 24);
  narrow.type(keys + "g");
  arrange_on(narrow, names, numbered(198));
  EXPECT_EQ(narrow.row(0), "ovrank - OV.ORB: 198 satellites, list: 199 lines   line 1/199" +
                               std::string(12, ' ') + "? help");
  EXPECT_EQ(narrow.row(1), row_of(1, "SAT-1", " >"));
  EXPECT_EQ(narrow.row(2), row_of(2, "NEW", "  ", '+'));
  EXPECT_EQ(narrow.row(4), row_of(4, "SAT-5", "* "));
  EXPECT_EQ(narrow.row(7), row_of(7, "SAT-8", "* "));
  EXPECT_EQ(narrow.row(20), row_of(20, "SAT-21"));
  EXPECT_EQ(narrow.row(21), counts);
  EXPECT_EQ(narrow.row(22), "1 line past slot 198 is not read");
}

// The pane beside the list shows as many satellites as it has room for,
// and says how many more there are; its cursor scrolls it, and Enter puts
// the satellite back below the list's cursor.
TEST(Arranger, PutsADeletedSatelliteBackFromThePane) {
  // 150 deleted: 36 rows of 4 hold 143 and the note.
  const std::string keys = "150d\t";
  const auto names_from = [](int first) {
    std::string row;
    for (int i = first; i < first + 4; ++i) {
      const std::string name =
          i < 0 ? "and " + std::to_string(-i) + " more" : "SAT-" + std::to_string(i);
      row += row.empty()
                 ? name
                 : std::string(21 - (row.size() % 21 == 0 ? 21 : row.size() % 21), ' ') + name;
    }
    return row;
  };
  {
    FakeTerminal wide(120, 40);
    wide.type(keys);
    arrange_on(wide, numbered(198), numbered(198));
    EXPECT_EQ(wide.row(2).substr(pane_column), names_from(1));
    EXPECT_EQ(wide.row(37).substr(pane_column),
              "SAT-141              SAT-142              SAT-143              and 7 more");
    EXPECT_EQ(wide.bottom(), texts::pane_hint);
    EXPECT_TRUE(wide.reversed_from(2, pane_column, 5));
    EXPECT_FALSE(wide.reversed(2, pane_column + 21));
  }
  {
    // The cursor on the place of the note scrolls the pane by a row.
    FakeTerminal scrolled(120, 40);
    scrolled.type(keys + std::string(143, 'j'));
    arrange_on(scrolled, numbered(198), numbered(198));
    EXPECT_EQ(scrolled.row(2).substr(pane_column), names_from(5));
    EXPECT_EQ(scrolled.row(37).substr(pane_column),
              "SAT-145              SAT-146              SAT-147              and 3 more");
    EXPECT_TRUE(scrolled.reversed_from(36, pane_column + 3 * 21, 7));  // SAT-144
  }
  // Narrower than 100 columns the pane goes, and the keys are the list's
  // again.
  FakeTerminal narrowed(120, 40);
  narrowed.type(keys);
  narrowed.resize_to(80, 24);
  narrowed.type("j");
  arrange_on(narrowed, numbered(198), numbered(198));
  EXPECT_EQ(narrowed.row(2), row_of(2, "SAT-152", " >"));

  // Up from the pane's first satellite stays there.
  FakeTerminal put_back(120, 40);
  put_back.type(keys + "kj\r\r\t");
  put_back.type("\r");
  const ArrangeResult result = arrange_on(put_back, numbered(198), numbered(198));
  Names expected = numbered(198);
  expected.erase(expected.begin(), expected.begin() + 150);
  expected.insert(expected.begin() + 1, {"SAT-2", "SAT-3"});
  EXPECT_EQ(result.names, expected);
  expect_restored(put_back);

  // Down from the pane's last satellite stays there too.
  FakeTerminal last(120, 40);
  last.type("2d\tjjj\r\t");
  last.type("\r");
  EXPECT_EQ(arrange_on(last, slots).names, (Names{"NOAA 15", "UO-11", "NOAA 18", "ISS", "GOES 16"}));

  // A name of 20 characters goes back as the export's line for it reads:
  // its first 19, which find the satellite.
  const Names twenty{"TWENTY-CHARACTERS-XY", "B"};
  FakeTerminal long_name(120, 40);
  long_name.type("\t\r");
  long_name.type("\r");
  EXPECT_EQ(arrange_on(long_name, {"B"}, twenty).names, (Names{"B", "TWENTY-CHARACTERS-X"}));
  EXPECT_EQ(long_name.row(2), row_of(2, "TWENTY-CHARACTERS-X", " >"));
  EXPECT_EQ(long_name.row(38), "Copied 2, dummies 0, deleted 0, duplicated 0");
}

TEST(Arranger, ShowsTheMarksInColourUnlessTheTerminalHasNone) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "no colour");
    FakeTerminal terminal(80, 24);
    terminal.set_colour(colour);
    std::vector<std::string> names = numbered(198);
    names.insert(names.begin() + 1, {"SAT-1", "NEW"});
    terminal.type(" G");
    arrange_on(terminal, names, numbered(198));
    EXPECT_EQ(terminal.row(20), row_of(200, "SAT-198", " >", '-'));
    EXPECT_EQ(terminal.colour(19, 6), colour ? '1' : '9');  // a line past the last slot
    EXPECT_EQ(terminal.colour(20, 6), colour ? '1' : '9');
    EXPECT_TRUE(terminal.bold(22, 0));  // the lines that are not read, in bold all the same
    FakeTerminal top(80, 24);
    top.set_colour(colour);
    top.type(" k");
    arrange_on(top, names, numbered(198));
    EXPECT_EQ(top.row(1), row_of(1, "SAT-1", "*>"));
    EXPECT_EQ(top.row(2), row_of(2, "SAT-1", "  ", '2'));
    EXPECT_EQ(top.colour(2, 6), colour ? '6' : '9');
    EXPECT_EQ(top.colour(3, 6), colour ? '3' : '9');
    EXPECT_EQ(top.colour(1, 6), '9');
    EXPECT_EQ(top.bold(1, 0), colour);  // the tag
    EXPECT_TRUE(top.reversed_from(1, 0, 27));
  }
}

// A selection shows in reverse video on every row it holds, from the line
// where it started to the cursor's either way, and on no row beyond it.
TEST(Arranger, ShowsASelectionInReverseVideo) {
  for (const char* keys : {"jvjj", "jjjvkk"}) {
    SCOPED_TRACE(keys);
    FakeTerminal terminal(80, 24);
    terminal.type(keys);
    arrange_on(terminal, slots);
    for (int row = 1; row <= 6; ++row) {
      SCOPED_TRACE(row);
      const bool selected = row >= 2 && row <= 4;
      EXPECT_EQ(terminal.reversed_from(row, 0, 27), selected);
      EXPECT_EQ(terminal.reversed_from(row, 0, 1), selected);
    }
  }
}

TEST(Arranger, ShowsEveryRowOfTheKeyTableOnTheHelpScreen) {
  // Wide enough for every text on one line; a page down at a time, to the
  // end of the help.
  std::vector<std::string> help;
  for (int pages = 0; pages < 4; ++pages) {
    FakeTerminal terminal(200, 30);
    terminal.type("?");
    for (int page = 0; page < pages; ++page) terminal.type("\x1b[6~");
    arrange_on(terminal, slots);
    EXPECT_EQ(terminal.bottom(), texts::help_hint);
    const std::vector<std::string> rows = terminal.rows();
    help.insert(help.end(), rows.begin(), rows.end());
  }
  std::size_t keys = 0;
  for (const KeyRow& row : key_table()) keys = std::max(keys, row.keys.size());
  for (const KeyRow& row : key_table()) {
    const std::string line = std::string(row.keys) + std::string(keys + 2 - row.keys.size(), ' ') +
                             std::string(row.help);
    EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;
  }
  for (const char* line :
       {"*              a tagged line", "+              a dummy: a name that no slot has",
        "2              a duplicate: a second or later use of a satellite",
        "-              not read: a line past slot 198"})
    EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;

  // What Enter leads to, as the run was asked for.
  const struct {
    AfterEnter after_enter;
    std::string words;
  } afters[] = {
      {AfterEnter::ask, "and the question whether to apply it"},
      {AfterEnter::apply, "applied at once (--yes)"},
      {AfterEnter::dry_run, "nothing else is written (--dry-run)"},
  };
  for (const auto& after : afters) {
    FakeTerminal end(200, 30);
    end.type("?G");
    ArrangeRequest request = request_for(slots);
    request.after_enter = after.after_enter;
    arrange(end, request, testing::program_forecaster(slots));
    const std::vector<std::string> shown = end.rows();
    EXPECT_NE(std::find_if(
                  shown.begin(), shown.end(),
                  [&](const std::string& r) { return r.find(after.words) != std::string::npos; }),
              shown.end())
        << after.words;
  }
}

// A help that the window holds whole does not scroll.
TEST(Arranger, ScrollsTheHelpOnlyWhereItIsLongerThanTheWindow) {
  FakeTerminal terminal(200, 120);
  terminal.type("?");
  terminal.type("\x1b[6~");
  terminal.type("j");
  arrange_on(terminal, slots);
  EXPECT_EQ(terminal.rows()[0], "In the list:");
}

// At every width the help is wrapped a word at a time: each key's text is
// there whole, over as many rows as it needs, no row is wider than the
// window, and no row could have taken the first word of the row after it.
TEST(Arranger, WrapsTheHelpAWordAtATime) {
  std::size_t keys = 0;
  for (const KeyRow& row : key_table()) keys = std::max(keys, row.keys.size());
  const std::size_t text_column = keys + 2;
  for (int columns = 40; columns <= 120; ++columns) {
    SCOPED_TRACE(columns);
    const std::size_t width = static_cast<std::size_t>(columns) - 1;  // the last column stays empty
    FakeTerminal terminal(columns, 200);
    terminal.type("?");
    arrange_on(terminal, slots);
    const std::vector<std::string> rows = terminal.rows();
    std::vector<std::string> entries;  // each key's column and its text, joined
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& row = rows[i];
      EXPECT_LE(row.size(), width) << row;
      const bool continued = row.size() > text_column && row.find_first_not_of(' ') == text_column;
      if (continued && !entries.empty()) {
        entries.back() += " " + row.substr(text_column);
        const std::string& before = rows[i - 1];
        const std::string first_word = row.substr(text_column, row.find(' ', text_column) - text_column);
        EXPECT_GT(before.size() + 1 + first_word.size(), width) << before << " / " << row;
      } else {
        entries.push_back(row);
      }
    }
    for (const KeyRow& row : key_table()) {
      const std::string entry =
          std::string(row.keys) + std::string(text_column - row.keys.size(), ' ') + std::string(row.help);
      EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
    }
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
  expect_restored(terminal);
}

TEST(Arranger, KeepsTheBytesOfANameItShowsAsQuestionMarks) {
  FakeTerminal terminal(80, 24);
  terminal.type("J");
  terminal.type("\r");
  const ArrangeResult result = arrange_on(terminal, {"\x1fM\xe9t\x01o ~\x7f", "ISS"});
  EXPECT_EQ(result.names, (Names{"ISS", "\x1fM\xe9t\x01o ~\x7f"}));
  EXPECT_EQ(terminal.rows()[1], row_of(2, "?M?t?o ~?", " >", '+'));
}

// The program's own counts: a copy of one of 12 satellites copies 13.
TEST(Arranger, CountsAsTheUpdateWould) {
  FakeTerminal terminal(80, 24);
  terminal.type("c");
  arrange_on(terminal, numbered(12), numbered(12));
  EXPECT_EQ(terminal.row(22), "Copied 13, dummies 0, deleted 0, duplicated 1");
  EXPECT_EQ(terminal.rows()[1], row_of(2, "SAT-1", " >", '2'));
}

TEST(Arranger, AsksForTheOutcomeOnlyWhenTheListChanged) {
  int calls = 0;
  FakeTerminal terminal(80, 24);
  terminal.type("jjkk  ");
  terminal.type("J");
  terminal.type("vjk?x");
  terminal.type("\r");
  arrange(terminal, request_for(slots), testing::program_forecaster(slots, &calls));
  EXPECT_EQ(calls, 2);
}

// What a key costs to draw at 80 by 24 on a full list: a move of the cursor
// by a row, and ten tagged lines moved across the list against a whole
// drawing of the screen.
TEST(Arranger, DrawsOnlyWhatChanged) {
  FakeTerminal terminal(80, 24);
  terminal.type("j");
  terminal.type("\x1b[B");
  for (int line = 5; line <= 185; line += 20) terminal.type(std::to_string(line) + "G ");
  terminal.type("gM");
  terminal.resize_to(80, 24);
  terminal.type("k");
  const std::size_t tags_moved_at = 12;
  arrange_on(terminal, numbered(198), numbered(198));
  const std::size_t whole = terminal.bytes_answering(tags_moved_at + 1);
  const std::size_t row_move = std::max(terminal.bytes_answering(0), terminal.bytes_answering(1));
  const std::size_t tags_moved = terminal.bytes_answering(tags_moved_at);
  std::cout << "[ drawing  ] one row down: " << row_move
            << " bytes; ten tagged lines moved: " << tags_moved
            << " bytes; the whole screen: " << whole << " bytes" << std::endl;
  EXPECT_LT(row_move, 200u);
  EXPECT_LT(3 * tags_moved, 4 * whole);
  EXPECT_EQ(terminal.rows()[9], row_of(10, "SAT-185"));
  EXPECT_EQ(terminal.rows()[10], row_of(11, "SAT-1"));
  // A key that changes nothing draws nothing.
  EXPECT_EQ(terminal.bytes_answering(tags_moved_at + 2), 0u);
}

// Ctrl-Z, or SIGTSTP from outside, gives the terminal back as it was and
// stops the job; when it goes on, everything is drawn again. Where the host
// has no job control, Ctrl-Z does nothing.
TEST(Arranger, GivesTheTerminalBackWhileTheJobIsStopped) {
  const struct {
    const char* what;
    bool job_control;
    std::function<void(FakeTerminal&)> stop;
    std::size_t stops;
  } cases[] = {
      {"Ctrl-Z", true, [](FakeTerminal& t) { t.type("\x1a"); }, 1},
      {"Ctrl-Z in a prompt", true,
       [](FakeTerminal& t) {
         t.type("aAB\x1a");
         t.type("\x03");
       },
       1},
      {"Ctrl-Z at the question", true,
       [](FakeTerminal& t) {
         t.type("q\x1a");
         t.type("n");
       },
       1},
      {"SIGTSTP", true, [](FakeTerminal& t) { t.stop_job(); }, 1},
      {"Ctrl-Z twice", true,
       [](FakeTerminal& t) {
         t.type("\x1a");
         t.type("\x1a");
       },
       2},
      {"a continue after a stop from outside", true, [](FakeTerminal& t) { t.continue_job(); }, 0},
      {"Ctrl-Z without job control", false, [](FakeTerminal& t) { t.type("\x1a"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(80, 24);
    terminal.set_job_control(c.job_control);
    terminal.type("d");
    c.stop(terminal);
    terminal.type("\x1b[B");
    arrange_on(terminal, slots);
    EXPECT_EQ(terminal.stops_given_back(), std::vector<bool>(c.stops, true));
    EXPECT_EQ(terminal.row(23).find('#'), std::string::npos);
    EXPECT_EQ(terminal.rows()[1], row_of(2, "NOAA 15", " >"));
    expect_restored(terminal);
  }
}

// Below the smallest size no key is taken but Ctrl-Z, which still stops
// the job: nobody can see what any other key would do.
TEST(Arranger, TakesOnlyCtrlZOnAScreenTooSmall) {
  FakeTerminal terminal(39, 10);
  terminal.set_job_control(true);
  terminal.type("dJj");
  terminal.type("\x1a");
  terminal.type("G");
  terminal.resize_to(80, 24);
  arrange_on(terminal, slots);
  EXPECT_EQ(terminal.stops_given_back(), std::vector<bool>{true});
  EXPECT_EQ(terminal.rows()[0], row_of(1, "AO-10", " >"));
  EXPECT_EQ(terminal.rows()[5], row_of(6, "GOES 16"));
  expect_restored(terminal);
}

// Every way out but a key ends the arrangement with what ended it, and
// gives the terminal back; one whose writes fail can be given back its
// modes only.
TEST(Arranger, PutsTheTerminalBackOnEveryWayOut) {
  const struct {
    const char* what;
    std::function<void(FakeTerminal&)> script;
    Kind kind;
    int signal;
    int error;
    bool writes = true;  // the terminal still takes what is written
  } cases[] = {
      {"a stop signal",
       [](FakeTerminal& t) {
         t.type("d");
         t.stop(SIGTERM);
       },
       Kind::stopped, SIGTERM, 0},
      {"the terminal closed", [](FakeTerminal& t) { t.type("d"); }, Kind::failed, 0, 0},
      {"a read that fails",
       [](FakeTerminal& t) {
         t.type("d");
         t.fail_read(EIO);
       },
       Kind::failed, 0, EIO},
      {"a stop of the job that fails",
       [](FakeTerminal& t) {
         t.set_job_control(true);
         t.fail_job_stops(EPERM);
         t.type("d\x1a");
       },
       Kind::failed, 0, EPERM},
      {"writes that fail from the start", [](FakeTerminal& t) { t.fail_writes(EIO); }, Kind::failed, 0,
       EIO, false},
      {"writes that fail after a key",
       [](FakeTerminal& t) {
         t.type("d");
         t.fail_writes(ENOSPC);
       },
       Kind::failed, 0, ENOSPC, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(80, 24);
    c.script(terminal);
    const ArrangeResult result = arrange_on(terminal, slots);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.error, c.error);
    if (c.writes) {
      expect_restored(terminal);
    } else {
      EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
      EXPECT_FALSE(terminal.raw());
    }
  }

  FakeTerminal failing(80, 24);
  failing.set_colour(true);
  failing.type("jc");
  int calls = 0;
  const Forecaster real = testing::program_forecaster(slots);
  const Forecaster throws = [&](const Names& names) {
    if (++calls > 1) throw std::runtime_error("no memory");
    return real(names);
  };
  EXPECT_THROW(arrange(failing, request_for(slots), throws), std::runtime_error);
  expect_restored(failing);
}

}  // namespace
}  // namespace ovrank
