// Draws the arranger on a terminal with a handful of VT sequences: cursor
// position, erase to the end of the line, reverse video and back, the
// alternate screen, and the text cursor hidden or shown. It keeps what each
// row shows and writes only the rows that changed, so that a key press
// costs a few dozen bytes; a new size draws everything again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/outcome.h"
#include "host/terminal.h"

namespace ovrank {

// Everything one screen shows.
struct Frame {
  const Arrangement& list;
  const Outcome& outcome;
  int slot_count = 0;  // the satellites the database holds
  bool help = false;
  bool deleted_pane = false;
  // In place of the counts on the bottom line: a question, a message or
  // what is being typed; the text cursor stands after it when typing.
  std::string bottom;
  bool typing = false;
};

class Screen {
 public:
  // Onto the alternate screen, with the text cursor hidden.
  static std::string opening();
  // Back to the main screen, with the text cursor shown and plain text.
  static std::string closing();

  explicit Screen(TerminalSize size) { resize(size); }
  // The terminal has this size now, and what it shows is unknown.
  void resize(TerminalSize size);
  // The bytes that bring the terminal from what it showed to this frame.
  std::string draw(const Frame& frame);
  // The lines of the list that one screen shows, for PgUp and PgDn.
  std::size_t page_rows() const { return page_rows_; }

 private:
  struct Layout {
    std::size_t list_rows;
    std::size_t pane_rows;
    std::vector<std::string> status;
  };
  Layout layout_of(const Frame& frame) const;
  std::vector<std::string> rows_of(const Frame& frame);
  void add_list_rows(const Frame& frame, std::size_t count, std::vector<std::string>& rows);
  std::string list_row(const Frame& frame, std::size_t line) const;
  void keep_cursor_in_view(const Arrangement& list, std::size_t list_rows);
  std::string place_text_cursor(const Frame& frame);

  TerminalSize size_;
  std::size_t top_ = 0;  // the first line of the list on the screen
  std::size_t page_rows_ = 1;
  std::vector<std::string> drawn_;
  bool text_cursor_shown_ = false;
};

}  // namespace ovrank
