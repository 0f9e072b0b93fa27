// Draws the arranger: the top line, the list, the deleted satellites beside
// it or below it, the counts, and the bottom line for prompts, messages and
// hints; or the help in place of the list. It keeps what the terminal shows
// and sends only the cells that changed; a new size draws everything again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/canvas.h"
#include "arrange/key_table.h"
#include "arrange/outcome.h"
#include "host/terminal.h"

namespace ovrank {

// The smallest window the arranger draws in.
constexpr int smallest_columns = 40;
constexpr int smallest_rows = 10;
// From this width on, the deleted satellites stand beside the list.
constexpr int pane_beside_columns = 100;

// Everything one screen shows.
struct Frame {
  Frame(const Arrangement& list_shown, const Outcome& outcome_shown)
      : list(list_shown), outcome(outcome_shown) {}

  const Arrangement& list;
  const Outcome& outcome;
  int satellites = 0;  // the satellites the database holds
  bool help = false;
  bool pane_toggled = false;  // x was pressed an odd number of times
  // The deleted satellite that the pane's cursor is on, when it has the focus.
  std::optional<std::size_t> pane_cursor;
  std::string bottom;
  // Where the text cursor stands on the bottom line, when something is typed.
  std::optional<std::size_t> typing_at;
  // The cursor jumped (a find, a go to a line): shown in the middle of the
  // list when the list must scroll.
  bool jumped = false;
  bool colour = false;
};

class Screen {
 public:
  // Onto the alternate screen, with the text cursor hidden and pasted text
  // bracketed.
  static std::string opening();
  // Back to the main screen, with the text cursor shown, plain text and
  // pastes as they were before.
  static std::string closing();

  Screen(TerminalSize size, AfterEnter after_enter);
  // The terminal has this size now, and what it shows is unknown.
  void resize(TerminalSize size);
  // The bytes that bring the terminal from what it showed to this frame.
  std::string draw(const Frame& frame);

  bool too_small() const;
  // Whether the deleted satellites are shown.
  bool pane_shown(const Outcome& outcome, bool toggled) const;
  // The lines of the list that one screen shows, for PgUp and PgDn.
  std::size_t page_rows() const { return page_rows_; }
  // The help moves by this many lines, as far as it goes.
  void scroll_help(std::ptrdiff_t lines);
  void help_to_top() { help_top_ = 0; }

 private:
  struct Layout;
  Layout layout_of(const Frame& frame) const;
  void compose(const Frame& frame, Canvas& canvas);
  void put_list(const Frame& frame, const Layout& layout, Canvas& canvas);
  void put_pane(const Frame& frame, const Layout& layout, Canvas& canvas);
  void put_help(const Layout& layout, Canvas& canvas);
  // The first line of the help on the screen when its last line is at the
  // bottom; 0 for a help that the screen holds whole.
  std::size_t last_help_top() const { return help_length_ > help_rows_ ? help_length_ - help_rows_ : 0; }
  void keep_cursor_in_view(const Frame& frame, std::size_t rows);
  // The names of the pane in rows of per_line each.
  struct PaneGrid {
    std::size_t per_line;
    std::size_t rows;
  };
  void keep_pane_cursor_in_view(std::size_t cursor, const PaneGrid& grid,
                                const std::vector<std::string>& names);
  std::string place_text_cursor(const Frame& frame);

  TerminalSize size_;
  std::vector<HelpLine> help_;
  std::optional<Canvas> shown_;  // none when what the terminal shows is unknown
  std::size_t top_ = 0;          // the first line of the list on the screen
  std::size_t pane_top_ = 0;     // the first row of names in the pane
  std::size_t help_top_ = 0;
  std::size_t help_rows_ = 1;
  std::size_t help_length_ = 0;  // the lines of the help as wrapped at this width
  std::size_t page_rows_ = 1;
  bool text_cursor_shown_ = false;
};

}  // namespace ovrank
