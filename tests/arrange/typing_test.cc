// What the user types or pastes at the arranger, before it enters the list:
// pasted text as lines and names, the letter cases of ~, line numbers, and
// the prompts' line editing.
#include "arrange/typing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arrange/line_editor.h"

namespace ovrank {
namespace {

using Names = std::vector<std::string>;

TEST(PastedText, GivesItsLinesWithTheBytesAKeyCouldType) {
  const struct {
    std::string text;
    Names lines;
  } cases[] = {
      {"SPARE 1\r\nsat dove", {"SPARE 1", "sat dove"}},
      {"A\nB\rC\r\n", {"A", "B", "C"}},
      {"A\r\n\r\nB\n\n", {"A", "", "B", ""}},
      {"\tA\x01"
       "B\x1b[2~\x7f"
       "C\x1a",
       {"AB[2~C"}},
      {"M\xe9t\xe9o", {"M\xe9t\xe9o"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pasted_lines(c.text), c.lines) << c.text;
}

// As the add prompt would take each line: 19 characters at most, as the
// list reads them back; a line of nothing is no name.
TEST(PastedText, GivesTheNamesTheListWillReadBack) {
  const struct {
    std::string text;
    Names names;
    bool cut;
  } cases[] = {
      {"SPARE 1  \r\n  \r\nsat dove\r\n", {"SPARE 1", "sat dove"}, false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\nNEXT", {"ABCDEFGHIJKLMNOPQRS", "NEXT"}, true},
      {"ABCDEFGHIJKLMNOPQRS", {"ABCDEFGHIJKLMNOPQRS"}, false},
      {"\r\n\r\n", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PastedNames pasted = names_of(c.text);
    EXPECT_EQ(pasted.names, c.names);
    EXPECT_EQ(pasted.cut, c.cut);
  }
}

TEST(CaseForms, ChangeOnlyTheLettersOfTheName) {
  const struct {
    std::string name;
    Names forms;  // UPPER, Title, lower, as it was
  } cases[] = {
      {"iss (zarya)", {"ISS (ZARYA)", "Iss (Zarya)", "iss (zarya)", "iss (zarya)"}},
      {"METEOR-M 2", {"METEOR-M 2", "Meteor-M 2", "meteor-m 2", "METEOR-M 2"}},
      {"nOAA 19b", {"NOAA 19B", "Noaa 19B", "noaa 19b", "nOAA 19b"}},
      {"M\xe9t\xe9o", {"M\xe9T\xe9O", "M\xe9T\xe9O", "m\xe9t\xe9o", "M\xe9t\xe9o"}},
  };
  for (const auto& c : cases) {
    Names forms;
    for (std::size_t form = 0; form < case_forms; ++form) forms.push_back(case_form(c.name, form));
    EXPECT_EQ(forms, c.forms) << c.name;
  }
}

TEST(LineNumber, IsDigitsOnlyFromOne) {
  EXPECT_EQ(line_number("1"), 1u);
  EXPECT_EQ(line_number("0190"), 190u);
  EXPECT_EQ(line_number("999999"), 999999u);
  for (const char* text : {"", "0", "12a", " 12", "-1", "1234567"})
    EXPECT_EQ(line_number(text), std::nullopt) << text;
}

// Each edit from "NOAA 19" with the cursor after its "A", in a text of at
// most 9 characters: the text, and where the cursor is left.
TEST(LineEditor, EditsAtTheCursorAsReadlineDoes) {
  const struct {
    const char* what;
    std::function<void(LineEditor&)> edit;
    std::string text;
    std::size_t cursor;
  } cases[] = {
      {"a character", [](LineEditor& e) { e.insert('X'); }, "NOAAX 19", 5},
      {"characters past the limit", [](LineEditor& e) { EXPECT_FALSE(e.insert("XYZ")); },
       "NOAAXY 19", 6},
      {"a character past the limit",
       [](LineEditor& e) {
         e.insert("XY");
         EXPECT_FALSE(e.insert('Z'));
       },
       "NOAAXY 19", 6},
      {"left twice, right once",
       [](LineEditor& e) {
         e.left();
         e.left();
         e.right();
       },
       "NOAA 19", 3},
      {"left past the start",
       [](LineEditor& e) {
         for (int i = 0; i < 9; ++i) e.left();
       },
       "NOAA 19", 0},
      {"right past the end",
       [](LineEditor& e) {
         for (int i = 0; i < 9; ++i) e.right();
       },
       "NOAA 19", 7},
      {"to the start and the end",
       [](LineEditor& e) {
         e.to_start();
         e.insert('[');
         e.to_end();
         e.insert(']');
       },
       "[NOAA 19]", 9},
      {"backspace", [](LineEditor& e) { e.backspace(); }, "NOA 19", 3},
      {"backspace at the start",
       [](LineEditor& e) {
         e.to_start();
         e.backspace();
       },
       "NOAA 19", 0},
      {"delete", [](LineEditor& e) { e.delete_at_cursor(); }, "NOAA19", 4},
      {"delete at the end",
       [](LineEditor& e) {
         e.to_end();
         e.delete_at_cursor();
       },
       "NOAA 19", 7},
      {"clear", [](LineEditor& e) { e.clear(); }, "", 0},
      {"the word before the cursor", [](LineEditor& e) { e.delete_word(); }, " 19", 0},
      {"the blanks and the word before the cursor",
       [](LineEditor& e) {
         e.right();
         e.delete_word();
       },
       "19", 0},
      {"the last word",
       [](LineEditor& e) {
         e.to_end();
         e.delete_word();
       },
       "NOAA ", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineEditor editor("NOAA 19", 9);
    for (int i = 0; i < 3; ++i) editor.left();
    c.edit(editor);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.cursor(), c.cursor);
  }
}

}  // namespace
}  // namespace ovrank
