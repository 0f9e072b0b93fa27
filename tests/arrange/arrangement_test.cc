#include "arrange/arrangement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrank {
namespace {

using Names = std::vector<std::string>;

Names numbered(int count) {
  Names names;
  for (int i = 1; i <= count; ++i) names.push_back("SAT-" + std::to_string(i));
  return names;
}

TEST(Arrangement, MovesASelectionUpToTheTopAndNoFurther) {
  Arrangement list({"A", "B", "C", "D", "E"});
  list.move_cursor_to(2);
  list.toggle_selection();
  list.move_cursor(1);  // C and D
  EXPECT_TRUE(list.move_marked(-1));
  EXPECT_TRUE(list.move_marked(-1));
  EXPECT_FALSE(list.move_marked(-1));
  EXPECT_EQ(list.names(), (Names{"C", "D", "A", "B", "E"}));
  ASSERT_TRUE(list.selecting());
  EXPECT_EQ(list.marked()->first, 0u);
  EXPECT_EQ(list.marked()->last, 1u);
  // and down to the bottom
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.move_marked(1));
  EXPECT_FALSE(list.move_marked(1));
  EXPECT_EQ(list.names(), (Names{"A", "B", "E", "C", "D"}));
  EXPECT_EQ(list.cursor(), 4u);
}

TEST(Arrangement, DeletesCopiesAndAddsWhereTheCursorIs) {
  Arrangement list({"A", "B", "C"});
  list.move_cursor_to(1);
  list.copy_marked();
  EXPECT_EQ(list.names(), (Names{"A", "B", "B", "C"}));
  EXPECT_EQ(list.cursor(), 2u);
  list.add_below("new");
  EXPECT_EQ(list.names(), (Names{"A", "B", "B", "new", "C"}));
  list.toggle_selection();
  list.move_cursor(5);
  list.delete_marked();
  EXPECT_EQ(list.names(), (Names{"A", "B", "B"}));
  EXPECT_EQ(list.cursor(), 2u);
  EXPECT_FALSE(list.selecting());
  list.move_cursor_to(0);
  list.toggle_selection();
  list.move_cursor_to(2);
  list.delete_marked();
  EXPECT_TRUE(list.empty());
  list.add_below("only");
  EXPECT_EQ(list.names(), (Names{"only"}));
  EXPECT_EQ(list.cursor(), 0u);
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

  Arrangement sorted({"a", "b", "c"});
  sorted.toggle_selection();
  sorted.move_cursor(1);
  sorted.sort_marked();
  EXPECT_FALSE(sorted.selecting());
  EXPECT_FALSE(sorted.undo());
}

TEST(Arrangement, SortsByNameInAnyLetterCaseKeepingTheOrderOfEqualNames) {
  Arrangement whole({"b", "Z", "A", "ao-10", "a", "B", "AO-1", "_x", "~"});
  whole.sort_marked();
  // Letters compare as the lower case, so "_" (0x5F) stands before them.
  EXPECT_EQ(whole.names(), (Names{"_x", "A", "a", "AO-1", "ao-10", "b", "B", "Z", "~"}));

  Arrangement part({"z", "c", "b", "a", "y"});
  part.move_cursor_to(1);
  part.toggle_selection();
  part.move_cursor(2);
  part.sort_marked();
  EXPECT_EQ(part.names(), (Names{"z", "a", "b", "c", "y"}));
  EXPECT_FALSE(part.selecting());
}

// Each find from where the one before left the cursor.
TEST(Arrangement, FindsTheNextNameHoldingTheTextRoundFromTheTop) {
  Arrangement list({"NOAA 15", "GOES 16", "noaa 18", "ISS"});
  const struct {
    const char* text;
    bool found;
    std::size_t cursor;
  } finds[] = {
      {"goes", true, 1},    // the very next line
      {"Noaa", true, 2},
      {"noaa", true, 0},    // round from the top
      {"iss", true, 3},
      {"ISS", true, 3},     // the cursor's own line, the last one tried
      {"METEOR", false, 3},
  };
  for (const auto& f : finds) {
    EXPECT_EQ(list.find_next(f.text), f.found) << f.text;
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
  for (int step = 0; step < 600; ++step) {
    list.move_cursor_to(static_cast<std::size_t>(step * 37 % 198));
    const std::size_t cursor = list.cursor();
    switch (step % 5) {
      case 0: list.move_marked(step % 2 == 0 ? 1 : -1); break;
      case 1: list.copy_marked(); break;
      case 2: list.delete_marked(); break;
      case 3: list.rename("N" + std::to_string(step)); break;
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

TEST(Arrangement, NamesTheSameInAnyLetterCaseOnly) {
  EXPECT_TRUE(same_name("AO-10", "ao-10"));
  EXPECT_FALSE(same_name("AO-10", "AO-1"));
  EXPECT_FALSE(same_name("AO-10", "AO-10 "));
  EXPECT_FALSE(same_name("\xc9", "\xe9"));
}

}  // namespace
}  // namespace ovrank
