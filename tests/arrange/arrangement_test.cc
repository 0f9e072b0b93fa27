#include "arrange/arrangement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/lines.h"

namespace ovrank {
namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<std::size_t>;

using testing::numbered;

// The list as text: each name, with "*" before a tagged one and ">" before
// the cursor's.
std::string shown(const Arrangement& list) {
  std::string out;
  for (std::size_t line = 0; line < list.size(); ++line) {
    if (!out.empty()) out += ' ';
    if (list.tagged(line)) out += '*';
    if (line == list.cursor()) out += '>';
    out += list.names()[line];
  }
  return out;
}

void tag(Arrangement& list, const Rows& rows) {
  for (const std::size_t row : rows) {
    list.move_cursor_to(row);
    list.toggle_tag();
  }
}

void select(Arrangement& list, std::size_t first, std::size_t last) {
  list.move_cursor_to(first);
  list.toggle_selection();
  list.move_cursor_to(last);
}

// Each change from A B C D E F G H, as the keys would make it: the lines
// it acts on (the tagged ones, else a selection, else the cursor's), then
// the list it leaves. Undone, it gives the list and the tags back.
TEST(Arrangement, ActsOnTheTaggedLinesElseTheSelectionElseTheCursorsLine) {
  const struct {
    const char* what;
    std::function<void(Arrangement&)> change;
    std::string after;
  } cases[] = {
      {"tags gathered below the cursor's line",
       [](Arrangement& l) {
         tag(l, {6, 1, 3});
         l.move_cursor_to(4);
         l.gather_tagged(Side::below);
       },
       "A C E >B D G F H"},
      {"tags gathered above the cursor's line",
       [](Arrangement& l) {
         tag(l, {6, 1, 3});
         l.move_cursor_to(4);
         l.gather_tagged(Side::above);
       },
       "A C >B D G E F H"},
      {"tags gathered where the tagged cursor's line stood",
       [](Arrangement& l) {
         tag(l, {0, 7, 3});
         l.move_cursor_to(3);
         l.gather_tagged(Side::below);
       },
       "B C >A D H E F G"},
      {"tags gathered at the top, above the first line",
       [](Arrangement& l) {
         tag(l, {7, 5});
         l.move_cursor_to(0);
         l.gather_tagged(Side::above);
       },
       ">F H A B C D E G"},
      {"tags gathered at the end, below the last line",
       [](Arrangement& l) {
         tag(l, {0, 2});
         l.move_cursor_to(7);
         l.gather_tagged(Side::below);
       },
       "B D E F G H >A C"},
      {"tags to the top",
       [](Arrangement& l) {
         tag(l, {6, 2});
         l.move_to_top(l.targets());
       },
       ">C G A B D E F H"},
      {"tags to the end",
       [](Arrangement& l) {
         tag(l, {1, 4});
         l.move_to_end(l.targets());
       },
       "A C D F G H >B E"},
      {"a selection to the top",
       [](Arrangement& l) {
         select(l, 5, 4);
         l.move_to_top(l.targets());
       },
       ">E F A B C D G H"},
      {"the cursor's line to the end",
       [](Arrangement& l) {
         l.move_cursor_to(2);
         l.move_to_end(l.targets());
       },
       "A B D E F G H >C"},
      {"tags deleted",
       [](Arrangement& l) {
         tag(l, {7, 0, 4});
         l.delete_lines(l.targets());
       },
       ">B C D F G"},
      {"a selection deleted",
       [](Arrangement& l) {
         select(l, 2, 4);
         l.delete_lines(l.targets());
       },
       "A B >F G H"},
      {"three lines from the cursor's deleted",
       [](Arrangement& l) {
         tag(l, {0});
         l.move_cursor_to(6);
         l.delete_lines(l.lines_from_cursor(3));
       },
       "*A B C D E >F"},
      {"the last line deleted",
       [](Arrangement& l) {
         l.move_cursor_to(7);
         l.delete_lines(l.targets());
       },
       "A B C D E F >G"},
      {"tags copied below the last of them",
       [](Arrangement& l) {
         tag(l, {5, 1});
         l.copy_lines(l.targets());
       },
       "A B C D E F >B F G H"},
      {"a selection copied below itself",
       [](Arrangement& l) {
         select(l, 3, 2);
         l.copy_lines(l.targets());
       },
       "A B C D >C D E F G H"},
      {"tags stay with their lines as the cursor's line moves past them",
       [](Arrangement& l) {
         tag(l, {3, 4});
         l.move_cursor_to(2);
         l.move_marked(3);
       },
       "A B *D *E F >C G H"},
      {"a selection moved up as far as it goes",
       [](Arrangement& l) {
         select(l, 2, 3);
         l.move_marked(-5);
       },
       "C >D A B E F G H"},
      {"a line moved down as far as it goes",
       [](Arrangement& l) {
         l.move_cursor_to(5);
         l.move_marked(9);
       },
       "A B C D E G H >F"},
      {"a name added to a tagged line's neighbours",
       [](Arrangement& l) {
         tag(l, {3});
         l.move_cursor_to(2);
         l.add_below(Names{"X", "Y"});
       },
       "A B C X >Y *D E F G H"},
      {"a tagged line renamed stays tagged",
       [](Arrangement& l) {
         tag(l, {2});
         l.rename("c");
       },
       "A B *>c D E F G H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arrangement list({"A", "B", "C", "D", "E", "F", "G", "H"});
    c.change(list);
    EXPECT_EQ(shown(list), c.after);
    list.undo();
    EXPECT_EQ(list.names(), (Names{"A", "B", "C", "D", "E", "F", "G", "H"}));
  }
}

// The tags are no change of the list: with no change to the names there is
// nothing to undo, but the tags that were acted on are cleared all the same.
TEST(Arrangement, TagsAreNoChange) {
  Arrangement list({"A", "B", "C"});
  tag(list, {1, 2});
  EXPECT_EQ(list.tag_count(), 2u);
  EXPECT_FALSE(list.changed());
  EXPECT_FALSE(list.undo());
  list.move_cursor_to(0);
  EXPECT_TRUE(list.gather_tagged(Side::below));
  EXPECT_EQ(shown(list), "A >B C");
  EXPECT_FALSE(list.undo());
  EXPECT_FALSE(list.gather_tagged(Side::below));
  // Undone, a change gives back the tags it cleared.
  tag(list, {0, 2});
  list.move_to_end(list.targets());
  EXPECT_EQ(shown(list), "B >A C");
  EXPECT_TRUE(list.undo());
  EXPECT_EQ(shown(list), "*A B *>C");
}

// A change that leaves the names as they were is none: there is nothing
// to undo, yet the cursor goes where the change takes it and a selection
// ends, as after any other change.
TEST(Arrangement, AChangeThatChangesNothingIsNone) {
  Arrangement list({"A", "A", "B"});
  EXPECT_TRUE(list.move_marked(1));
  EXPECT_EQ(list.cursor(), 1u);
  EXPECT_FALSE(list.undo());
  EXPECT_TRUE(list.move_marked(1));
  EXPECT_EQ(list.names(), (Names{"A", "B", "A"}));
  EXPECT_FALSE(list.move_marked(1));

  Arrangement sorted({"a", "b", "c"});
  sorted.toggle_selection();
  sorted.move_cursor(1);
  sorted.sort_marked();
  EXPECT_FALSE(sorted.selecting());
  EXPECT_FALSE(sorted.undo());
}

TEST(Arrangement, SortsNaturallyKeepingTheOrderOfEqualNames) {
  Arrangement whole({"NOAA 15", "b", "AO-27", "NOAA 9", "Z", "AO-7", "ao-7", "A", "NOAA 009", "_x",
                     "GOES 16", "GOES 1", "AO-07", "~"});
  whole.sort_marked();
  // Letters compare as the lower case, so "_" (0x5F) stands before them; a
  // number by its value, leading zeros and all.
  EXPECT_EQ(whole.names(), (Names{"_x", "A", "AO-7", "ao-7", "AO-07", "AO-27", "b", "GOES 1",
                                  "GOES 16", "NOAA 9", "NOAA 009", "NOAA 15", "Z", "~"}));

  Arrangement part({"z", "c", "b", "a", "y"});
  select(part, 1, 3);
  part.sort_marked();
  EXPECT_EQ(part.names(), (Names{"z", "a", "b", "c", "y"}));
  EXPECT_FALSE(part.selecting());
}

TEST(Arrangement, OrdersNamesNaturally) {
  const struct {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {
      {"NOAA 9", "NOAA 15", true},
      {"NOAA 15", "NOAA 9", false},
      {"AO-7", "AO-27", true},
      {"ao-7", "AO-7", false},
      {"AO-7", "ao-7", false},
      {"SAT 2A", "SAT 10", true},
      {"SAT", "SAT 1", true},
      {"SAT 1", "SAT", false},
      {"12345678901234567890", "9", false},
      {"X 007", "X 7", false},
      {"X 7", "X 007", false},
      {"X 07A", "X 7B", true},
      {"\xe9", "\xc9", false},
      {"\xc9", "\xe9", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(naturally_before(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// Each find from where the one before left the cursor, forwards or back.
TEST(Arrangement, FindsTheNextOrThePreviousNameHoldingTheTextRoundFromTheOtherEnd) {
  Arrangement list({"NOAA 15", "GOES 16", "noaa 18", "ISS"});
  const struct {
    const char* text;
    bool backwards;
    bool found;
    bool wrapped;
    std::size_t cursor;
  } finds[] = {
      {"goes", false, true, false, 1},                                     // the very next line
      {"Noaa", false, true, false, 2},    {"noaa", false, true, true, 0},  // round from the top
      {"noaa", true, true, true, 2},                                       // round from the end
      {"noaa", true, true, false, 0},     {"iss", false, true, false, 3},
      {"ISS", false, true, true, 3},  // the cursor's own line, the last one tried
      {"METEOR", false, false, false, 3}, {"", false, false, false, 3},
  };
  for (const auto& f : finds) {
    const FindResult result = list.find(f.text, f.backwards);
    EXPECT_EQ(result.found, f.found) << f.text;
    EXPECT_EQ(result.wrapped, f.wrapped) << f.text;
    EXPECT_EQ(list.cursor(), f.cursor) << f.text;
  }
}

// A long history: every change undone brings back the list before it, the
// way back to the start, and redone the way forward again; the cursor goes
// back to where it stood for the change, and forward to where it left it.
TEST(Arrangement, UndoesAndRedoesEveryChangeSinceTheStart) {
  Arrangement list(numbered(198));
  std::vector<Names> states{list.names()};
  std::vector<std::size_t> cursors_before{0};
  std::vector<std::size_t> cursors_after{0};
  for (int step = 0; step < 700; ++step) {
    list.move_cursor_to(static_cast<std::size_t>(step * 37 % 198));
    if (step % 3 == 0) list.toggle_tag();
    const std::size_t cursor = list.cursor();
    switch (step % 7) {
      case 0: list.move_marked(step % 2 == 0 ? 3 : -2); break;
      case 1: list.copy_lines(list.targets()); break;
      case 2: list.delete_lines(list.targets()); break;
      case 3: list.rename("N" + std::to_string(step)); break;
      case 4: list.gather_tagged(step % 2 == 0 ? Side::below : Side::above); break;
      case 5: list.move_to_top(list.targets()); break;
      default: list.add_below("A" + std::to_string(step)); break;
    }
    if (list.names() == states.back()) continue;
    states.push_back(list.names());
    cursors_before.push_back(cursor);
    cursors_after.push_back(list.cursor());
  }
  ASSERT_GT(states.size(), 500u);
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(list.undo());
    ASSERT_EQ(list.names(), states[i - 1]) << "undo to state " << i - 1;
    ASSERT_EQ(list.cursor(), cursors_before[i]) << "undo to state " << i - 1;
  }
  EXPECT_FALSE(list.undo());
  EXPECT_FALSE(list.changed());
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(list.redo());
    ASSERT_EQ(list.names(), states[i]) << "redo to state " << i;
    ASSERT_EQ(list.cursor(), cursors_after[i]) << "redo to state " << i;
  }
  EXPECT_FALSE(list.redo());
  // A change after an undo ends what could be redone.
  list.undo();
  list.add_below("fresh");
  EXPECT_FALSE(list.redo());
}

TEST(Arrangement, EmptiedItAddsAtTheTop) {
  Arrangement list({"A", "B"});
  select(list, 0, 1);
  list.delete_lines(list.targets());
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.targets().empty());
  EXPECT_FALSE(list.marked());
  list.add_below("only");
  EXPECT_EQ(shown(list), ">only");
}

}  // namespace
}  // namespace ovrank
