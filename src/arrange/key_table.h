// The arranger's keys in one table: what each key does where it is typed,
// and the help text for it. The loop takes its actions from the table, the
// help screen is made from it, and the manual's list of keys is checked
// against it. The arranger's prompts and messages stand beside it, so that
// every text the arranger shows is here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "arrange/keys.h"

namespace ovrank {

// Where a key is typed: the list, the pane of the deleted satellites, a
// prompt on the bottom line, the question before quitting; a key of
// everywhere counts wherever the place has no key of its own for it.
enum class KeyPlace { list, pane, prompt, question, everywhere };

enum class Action {
  cursor_down,
  cursor_up,
  half_page_down,
  half_page_up,
  page_down,
  page_up,
  first_line,
  last_line,
  go_to_line,
  count,
  move_down,
  move_up,
  tag,
  gather_below,
  gather_above,
  to_top,
  to_end,
  select,
  delete_lines,
  copy_lines,
  add,
  edit,
  change_case,
  sort,
  undo,
  redo,
  find,
  find_next,
  find_previous,
  deleted_pane,
  switch_to_pane,
  help,
  done,
  quit,
  pane_down,
  pane_up,
  put_back,
  leave_pane,
  text_left,
  text_right,
  text_start,
  text_end,
  text_backspace,
  text_delete,
  text_clear,
  text_delete_word,
  take_text,
  cancel_text,
  discard,
  keep,
  interrupt,
  stop_job,
};

struct KeyRow {
  KeyPlace place;
  Action action;
  std::string_view keys;  // as the help screen and the manual name them
  std::string_view help;
  std::string_view characters;  // the characters that do it
  std::array<Key, 3> others;    // the other keys that do it; Key::none fills
};

// Every row, in the order that the help screen and the manual give them.
const std::vector<KeyRow>& key_table();

// The row of this key where it is typed, or null when it does nothing
// there. A digit is the count only where the count has begun, or for 1 to 9.
const KeyRow* row_for(const KeyEvent& key, KeyPlace place, bool counting);

// What Enter leads to, as the run was asked for.
enum class AfterEnter { ask, apply, dry_run };

// One line of the help screen: keys and their text, or a heading alone.
struct HelpLine {
  std::string keys;
  std::string text;
};

// The help screen: every row of the table under the heading of its place,
// what the marks mean, and what Enter leads to.
std::vector<HelpLine> help_lines(AfterEnter after_enter);

// The texts beside the table. A % stands for what fill puts in.
namespace arranger_texts {

inline constexpr std::string_view add_prompt = "Add: ";
inline constexpr std::string_view edit_prompt = "Edit: ";
inline constexpr std::string_view find_prompt = "Find: ";
inline constexpr std::string_view line_prompt = "Go to line: ";
inline constexpr std::string_view discard_question = "Discard your changes? [y/N] ";

inline constexpr std::string_view nothing_to_undo = "Nothing to undo";
inline constexpr std::string_view nothing_to_redo = "Nothing to redo";
inline constexpr std::string_view not_found = "Not found: %";
inline constexpr std::string_view search_wrapped = "Search wrapped";
inline constexpr std::string_view find_first = "Nothing to find again: / finds";
inline constexpr std::string_view no_such_line = "No line %";
inline constexpr std::string_view tag_first = "Tag lines with Space first";
inline constexpr std::string_view too_long = "19 characters at most";
inline constexpr std::string_view resumed = "Resumed SATNAMES.LST";
inline constexpr std::string_view pane_hidden = "x shows the deleted satellites first";
inline constexpr std::string_view none_deleted = "No satellite is deleted";

inline constexpr std::string_view start_hint =
    "K/J move  Space tag  m move tagged  d delete  ? help";
inline constexpr std::string_view selection_hint =
    "-- SELECT % lines --  K/J move  d delete  c copy  s sort  v end";
inline constexpr std::string_view tags_hint =
    "% tagged  m/M move here  t/b top/end  d delete  Space untag";
inline constexpr std::string_view count_hint = "Count %: j k J K d G";
inline constexpr std::string_view pane_hint =
    "Deleted satellites: j/k choose  Enter put back  Tab back";
inline constexpr std::string_view help_hint =
    "Up/Down/PgUp/PgDn scroll  any other key: back to the list";

inline constexpr std::string_view title = "ovrank - OV.ORB: % satellites, list: % lines";
inline constexpr std::string_view short_title = "ovrank  % sat.  % lines";
inline constexpr std::string_view shortest_title = "% sat.  % lines";
inline constexpr std::string_view position = "line %/%";
inline constexpr std::string_view short_position = "%/%";
inline constexpr std::string_view help_key = "? help";

inline constexpr std::string_view copied_and_dummies = "Copied %, dummies %,";
inline constexpr std::string_view deleted_and_duplicated = "deleted %, duplicated %";
inline constexpr std::string_view lines_unread = "% lines past slot 198 are not read";
inline constexpr std::string_view line_unread = "1 line past slot 198 is not read";

inline constexpr std::string_view pane_title = "Deleted satellites: %";
inline constexpr std::string_view and_more = "and % more";
inline constexpr std::string_view too_small = "The window is too small: 40x10 at least.";

}  // namespace arranger_texts

// The text with each % in turn replaced by the next value.
std::string fill(std::string_view text, std::initializer_list<std::string> values);

}  // namespace ovrank
