/*
 * Keeps the key bindings in one table, from which both the key lookup and the help screen are
 * made. The rows come from three functions that all_rows joins on the first call of key_table, and
 * the lookups hand out pointers into that table. A lookup tries the rows of the place the key was
 * pressed in, then those that hold everywhere. The order of rows matters twice: the first match
 * wins, and the help prints them as they stand, with a heading wherever the place changes.
 */
#include "arrange/key_table.h"

#include <algorithm>
#include <optional>

namespace ovrank {

namespace {

constexpr Key no_key = Key::none;

// The texts are views, and the calls here pass literals, which last as long as the program.
// Characters are matched one by one: "yY" means y or Y, not the two in a row.
KeyRow row(KeyPlace place, Action action, std::string_view keys, std::string_view help,
           std::string_view characters, std::array<Key, 3> others = {no_key, no_key, no_key}) {
  return {place, action, keys, help, characters, others};
}

// Within one place a key needs a single row, as a second would never be reached. Upper and lower
// case are different keys: j moves the cursor, J moves lines.
std::vector<KeyRow> list_rows() {
  using A = Action;
  const KeyPlace p = KeyPlace::list;
  return {
      row(p, A::cursor_down, "j, Down", "down a line (with a count, that many)", "j", {Key::down}),
      row(p, A::cursor_up, "k, Up", "up a line (with a count, that many)", "k", {Key::up}),
      row(p, A::half_page_down, "Ctrl-D", "half a screen down", "", {Key::ctrl_d}),
      row(p, A::half_page_up, "Ctrl-U", "half a screen up", "", {Key::ctrl_u}),
      row(p, A::page_down, "PgDn", "a screen down", "", {Key::page_down}),
      row(p, A::page_up, "PgUp", "a screen up", "", {Key::page_up}),
      row(p, A::first_line, "g, Home", "to the first line", "g", {Key::home}),
      row(p, A::last_line, "G, End", "to the last line; with a count (23G), to that line", "G",
          {Key::end}),
      row(p, A::go_to_line, ":", "to the line whose number is typed next", ":"),
      row(p, A::count, "1-9, 0-9", "a count for the next j, k, J, K, d or G; Esc drops it",
          "123456789"),
      row(p, A::move_down, "J, Ctrl-Down",
          "move the selection, or the cursor's line, a line down (with a count, that many)", "J",
          {Key::ctrl_down}),
      row(p, A::move_up, "K, Ctrl-Up",
          "move the selection, or the cursor's line, a line up (with a count, that many)", "K",
          {Key::ctrl_up}),
      row(p, A::tag, "Space, Insert", "tag or untag the cursor's line, then go down a line", " ",
          {Key::insert}),
      row(p, A::gather_below, "m", "move the tagged lines just below the cursor's line", "m"),
      row(p, A::gather_above, "M", "move the tagged lines just above the cursor's line", "M"),
      row(p, A::to_top, "t",
          "move the tagged lines, or the selection, or the cursor's line to the top", "t"),
      row(p, A::to_end, "b",
          "move the tagged lines, or the selection, or the cursor's line to the end", "b"),
  };
}

// These follow list_rows with the same place, so the help shows both under one heading.
std::vector<KeyRow> more_list_rows() {
  using A = Action;
  const KeyPlace p = KeyPlace::list;
  return {
      row(p, A::select, "v", "start or end a selection", "v"),
      row(p, A::delete_lines, "d",
          "delete the tagged lines, or the selection, or the cursor's line; with a count, that "
          "many "
          "lines from the cursor's on",
          "d"),
      row(p, A::copy_lines, "c",
          "copy the tagged lines, or the selection, or the cursor's line, right below the last of "
          "them (duplicates)",
          "c"),
      row(p, A::add, "a", "add a name below the cursor's line", "a"),
      row(p, A::edit, "e", "edit the cursor's name; another letter case keeps the satellite", "e"),
      row(p, A::change_case, "~", "the cursor's name in UPPER, Title, lower case, then as it was",
          "~"),
      row(p, A::sort, "s",
          "sort the selection, or the whole list: letter case folded, numbers by their value", "s"),
      row(p, A::undo, "u", "undo, back to the start", "u"),
      row(p, A::redo, "U, Ctrl-R", "redo", "U", {Key::ctrl_r}),
      row(p, A::find, "/", "find a name that holds the text typed next, in any letter case", "/"),
      row(p, A::find_next, "n", "find the next match, round from the top", "n"),
      row(p, A::find_previous, "N", "find the previous match, round from the end", "N"),
      row(p, A::deleted_pane, "x", "show or hide the deleted satellites", "x"),
      row(p, A::switch_to_pane, "Tab", "into the deleted satellites and back", "", {Key::tab}),
      row(p, A::help, "?, h, F1", "this help", "?h", {Key::f1}),
      row(p, A::done, "Enter", "done: write SATNAMES.LST and go on to the report", "",
          {Key::enter}),
      row(p, A::quit, "q, Esc", "quit; asks first when there are changes", "q", {Key::escape}),
  };
}

// Ctrl-C has rows of its own for the prompt and the question, which win over the one for
// everywhere: it cancels the first and confirms the second. Rows of one place must stand together,
// since a place that came back would get a second heading.
std::vector<KeyRow> other_rows() {
  using A = Action;
  return {
      row(KeyPlace::pane, A::pane_down, "j, Down", "the next deleted satellite", "j", {Key::down}),
      row(KeyPlace::pane, A::pane_up, "k, Up", "the previous deleted satellite", "k", {Key::up}),
      row(KeyPlace::pane, A::put_back, "Enter",
          "put the deleted satellite back below the list's cursor", "", {Key::enter}),
      row(KeyPlace::pane, A::leave_pane, "Tab, Esc", "back to the list", "",
          {Key::tab, Key::escape}),
      row(KeyPlace::prompt, A::text_left, "Left", "the text cursor left", "", {Key::left}),
      row(KeyPlace::prompt, A::text_right, "Right", "the text cursor right", "", {Key::right}),
      row(KeyPlace::prompt, A::text_start, "Home", "to the start of the text", "", {Key::home}),
      row(KeyPlace::prompt, A::text_end, "End", "to the end of the text", "", {Key::end}),
      row(KeyPlace::prompt, A::text_backspace, "Backspace",
          "delete the character before the text cursor", "", {Key::backspace}),
      row(KeyPlace::prompt, A::text_delete, "Delete", "delete the character at the text cursor", "",
          {Key::delete_key}),
      row(KeyPlace::prompt, A::text_clear, "Ctrl-U", "clear the text", "", {Key::ctrl_u}),
      row(KeyPlace::prompt, A::text_delete_word, "Ctrl-W", "delete the word before the text cursor",
          "", {Key::ctrl_w}),
      row(KeyPlace::prompt, A::take_text, "Enter", "take the text", "", {Key::enter}),
      row(KeyPlace::prompt, A::cancel_text, "Esc, Ctrl-C", "back to the list; nothing else is lost",
          "", {Key::escape, Key::ctrl_c}),
      row(KeyPlace::question, A::discard, "y, Ctrl-C", "quit and throw the changes away", "yY",
          {Key::ctrl_c}),
      row(KeyPlace::question, A::keep, "n, Esc, Enter", "back to the list (so does any other key)",
          "nN", {Key::escape, Key::enter}),
      row(KeyPlace::everywhere, A::interrupt, "Ctrl-C",
          "quit; asks first when there are changes, and a second Ctrl-C quits", "", {Key::ctrl_c}),
      row(KeyPlace::everywhere, A::stop_job, "Ctrl-Z",
          "stop ovrank as a job (not on Windows); fg brings it back", "", {Key::ctrl_z}),
  };
}

std::vector<KeyRow> all_rows() {
  std::vector<KeyRow> rows = list_rows();
  // The order here is the order of the help: the list's keys, the pane, the prompts, the question,
  // then what holds everywhere.
  for (std::vector<KeyRow> more : {more_list_rows(), other_rows()})
    rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// A typed character is compared by its byte, any other key by its Key value. An empty characters
// text matches no character, so rows with named keys alone need no special case.
bool does(const KeyRow& row, const KeyEvent& key) {
  if (key.key == Key::character) return row.characters.find(key.byte) != std::string_view::npos;
  return std::find(row.others.begin(), row.others.end(), key.key) != row.others.end();
}

const KeyRow* row_in(const KeyEvent& key, KeyPlace place) {
  for (const KeyRow& row : key_table())
    if (row.place == place && does(row, key)) return &row;
  return nullptr;
}

// Finds a row by what it does rather than by its key, for a 0 typed into a count: that key is in
// no row.
const KeyRow* row_doing(Action action) {
  for (const KeyRow& row : key_table())
    if (row.action == action) return &row;
  return nullptr;
}

std::string_view heading(KeyPlace place) {
  switch (place) {
    case KeyPlace::list: return "In the list:";
    case KeyPlace::pane: return "In the deleted satellites (Tab):";
    case KeyPlace::prompt: return "In the prompts (a, e, / and :):";
    case KeyPlace::question: return "At \"Discard your changes? [y/N]\":";
    case KeyPlace::everywhere: return "Everywhere:";
  }
  return "";
}

std::string_view after_enter_text(AfterEnter after_enter) {
  switch (after_enter) {
    case AfterEnter::apply:
      return "SATNAMES.LST is written, then the report, and the update is applied at once (--yes).";
    case AfterEnter::dry_run:
      return "SATNAMES.LST is written and the report shown; nothing else is written (--dry-run).";
    case AfterEnter::ask: break;
  }
  return "SATNAMES.LST is written, then the report of what the update would do, and the question "
         "whether to apply it.";
}

}  // namespace

// Built on the first call and const from then on, so row pointers stay good for the rest of the
// run.
const std::vector<KeyRow>& key_table() {
  static const std::vector<KeyRow> table = all_rows();
  return table;
}

// Digits are settled first while a count is open: after 2, a 0 gives the count row and makes 20,
// while a 0 with no count finds no row and null comes back.
const KeyRow* row_for(const KeyEvent& key, KeyPlace place, bool counting) {
  const bool digit = key.key == Key::character && key.byte >= '0' && key.byte <= '9';
  if (place == KeyPlace::list && counting && digit) return row_doing(Action::count);
  if (const KeyRow* own = row_in(key, place)) return own;
  return row_in(key, KeyPlace::everywhere);
}

std::vector<HelpLine> help_lines(AfterEnter after_enter) {
  std::vector<HelpLine> lines;
  std::optional<KeyPlace> place;
  for (const KeyRow& row : key_table()) {
    // An empty optional differs from every place, so the first row gets its heading, and the test
    // inside keeps a blank line from coming before it.
    if (place != row.place) {
      if (place) lines.push_back({});
      lines.push_back({"", std::string(heading(row.place))});
      place = row.place;
    }
    lines.push_back({std::string(row.keys), std::string(row.help)});
  }
  // The marks and what follows Enter are no keys, so they come from here and not from the table.
  // An empty first text makes a heading or a plain line, and an entry with neither text is a blank
  // line.
  lines.insert(lines.end(), {{},
                             {"", "The marks:"},
                             {"*", "a tagged line"},
                             {"+", "a dummy: a name that no slot has"},
                             {"2", "a duplicate: a second or later use of a satellite"},
                             {"-", "not read: a line past slot 198"},
                             {},
                             {"", "After Enter:"},
                             {"", std::string(after_enter_text(after_enter))}});
  return lines;
}

// Puts the values in place of the % signs from left to right: "% of %" with 3 and 9 gives "3 of
// 9". A % with no value left stays as it is, and values left over are dropped. A % within a value
// is copied and not filled in turn, so a name may hold one.
std::string fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  const std::string* next = values.begin();
  for (const char c : text) {
    if (c == '%' && next != values.end())
      out += *next++;
    else
      out += c;
  }
  return out;
}

}  // namespace ovrank
