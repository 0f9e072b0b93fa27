// A terminal for the arranger's tests: a grid of cells that takes exactly
// the VT sequences the arranger may send and notes any other byte as a
// fault, fed from a script of what the user does.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal.h"

namespace ovrank::testing {

class FakeTerminal : public Terminal {
 public:
  FakeTerminal(int columns, int rows);

  // What the user does, read by read: keys typed, a pause longer than the
  // wait for the rest of an escape sequence, a new window size, a signal.
  // Once the script ends, the terminal is closed.
  void type(std::string bytes);
  void pause();
  void resize_to(int columns, int rows);
  void stop(int signal);

  // Row r from the top (from 0) of the alternate screen, where the arranger
  // draws, without the blanks at its end.
  std::string row(int r) const;
  // Every row from 1 to the last but one: the list and the pane.
  std::vector<std::string> rows() const;
  std::string bottom() const { return row(size_.rows - 1); }
  bool reversed(int r, int column) const;
  // Whether the text from this column to the row's end is in reverse video.
  bool reversed_from(int r, int column, std::size_t length) const;
  bool raw() const { return raw_; }
  bool alternate() const { return alternate_; }
  bool text_cursor_shown() const { return cursor_shown_; }
  // Where the text cursor stands, row and column from 0.
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  // Whether the text cursor was shown when the program last waited for input.
  bool text_cursor_shown_at_last_read() const { return shown_at_read_; }
  // The bytes written in answer to the n-th entry of the script (from 0).
  std::size_t bytes_answering(std::size_t entry) const;
  // What the terminal could not take, one line each.
  const std::vector<std::string>& faults() const { return faults_; }

  int enter_raw_mode() override;
  void leave_raw_mode() override { raw_ = false; }
  TerminalInput read(int timeout_ms) override;
  TerminalSize size() override { return size_; }
  int write(std::string_view bytes) override;

 private:
  struct Cell {
    char c = ' ';
    bool reverse = false;
  };
  using Grid = std::vector<std::vector<Cell>>;
  Grid& grid() { return alternate_ ? alternate_grid_ : main_grid_; }
  void take(char c);
  void put(char c);
  void perform(const std::string& sequence);
  void perform_private(const std::string& parameters, char final_byte);
  void move_to(const std::string& parameters);

  TerminalSize size_;
  Grid main_grid_;
  Grid alternate_grid_;
  std::deque<TerminalInput> script_;
  std::deque<TerminalSize> sizes_;
  std::vector<std::size_t> answers_;
  std::size_t written_since_read_ = 0;
  std::string sequence_;  // an unfinished escape sequence
  int row_ = 0;
  int column_ = 0;
  bool reverse_ = false;
  bool raw_ = false;
  bool alternate_ = false;
  bool cursor_shown_ = true;
  bool shown_at_read_ = false;
  std::vector<std::string> faults_;
};

}  // namespace ovrank::testing
