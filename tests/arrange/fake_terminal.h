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
  // wait for the rest of an escape sequence, a new window size, a signal,
  // a stop of the job from outside (SIGTSTP) and a continue (SIGCONT).
  // Once the script ends, the terminal is closed.
  void type(std::string bytes);
  void pause();
  void resize_to(int columns, int rows);
  void stop(int signal);
  void stop_job();
  void continue_job();
  // Text pasted between the terminal's paste brackets.
  void paste(const std::string& text) { type("\x1b[200~" + text + "\x1b[201~"); }
  // The next read fails with this cause.
  void fail_read(int cause);
  // Once the script has been read up to here, every write fails with this
  // cause and shows nothing.
  void fail_writes(int cause);

  // Whether the terminal shows colour, and has job control (set before
  // the run).
  void set_colour(bool colour) { colour_ = colour; }
  void set_job_control(bool job_control) { job_control_ = job_control; }
  // Every stop of the job fails with this cause, the terminal left as it was.
  void fail_job_stops(int cause) { job_stop_failure_ = cause; }

  // Row r from the top (from 0) of the alternate screen, where the arranger
  // draws, without the blanks at its end.
  std::string row(int r) const;
  // Every row from 1 to the last but one: the list and the pane.
  std::vector<std::string> rows() const;
  // Every row of the alternate screen.
  std::vector<std::string> screen() const;
  std::string bottom() const { return row(size_.rows - 1); }
  bool reversed(int r, int column) const;
  // Whether the text from this column to the row's end is in reverse video.
  bool reversed_from(int r, int column, std::size_t length) const;
  bool bold(int r, int column) const;
  // The colour of a cell as its SGR digit: 1 red, 3 yellow, 6 cyan, 9 none.
  char colour(int r, int column) const;
  bool raw() const { return raw_; }
  bool alternate() const { return alternate_; }
  bool text_cursor_shown() const { return cursor_shown_; }
  bool bracketed_paste() const { return bracketed_paste_; }
  // Whether the style in force is the plain one.
  bool plain_style() const { return style_ == Cell{}.style; }
  // Where the text cursor stands, row and column from 0.
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  // Whether the text cursor was shown when the program last waited for input.
  bool text_cursor_shown_at_last_read() const { return shown_at_read_; }
  // The bytes written in answer to the n-th entry of the script (from 0).
  std::size_t bytes_answering(std::size_t entry) const;
  // What the terminal could not take, one line each.
  const std::vector<std::string>& faults() const { return faults_; }
  // For each stop of the job: whether the terminal was back as it was
  // (modes, main screen, text cursor, pastes, plain style) when it stopped.
  const std::vector<bool>& stops_given_back() const { return stops_; }

  int enter_raw_mode() override;
  void leave_raw_mode() override { raw_ = false; }
  TerminalInput read(int timeout_ms) override;
  TerminalSize size() override { return size_; }
  int write(std::string_view bytes) override;
  bool shows_colour() override { return colour_; }
  bool can_stop_as_job() override { return job_control_ && raw_; }
  int stop_as_job() override;

 private:
  struct Style {
    bool reverse = false;
    bool bold = false;
    char colour = '9';
    bool operator==(const Style& other) const {
      return reverse == other.reverse && bold == other.bold && colour == other.colour;
    }
  };
  struct Cell {
    char c = ' ';
    Style style;
  };
  using Grid = std::vector<std::vector<Cell>>;
  Grid& grid() { return alternate_ ? alternate_grid_ : main_grid_; }
  const Cell& cell(int r, int column) const;
  void lose_what_is_shown();
  void take(char c);
  void put(char c);
  void perform(const std::string& sequence);
  void perform_private(const std::string& parameters, char final_byte);
  void select_style(const std::string& parameters);
  void move_to(const std::string& parameters);

  TerminalSize size_;
  Grid main_grid_;
  Grid alternate_grid_;
  // An entry of the script: what a read gives, or, with a cause, the point
  // from which writes fail.
  struct Entry {
    TerminalInput input;
    int write_failure = 0;
  };
  // Takes the points of failing writes that the reads have reached.
  void reach_write_failures();

  std::deque<Entry> script_;
  int write_failure_ = 0;
  std::deque<TerminalSize> sizes_;
  std::vector<std::size_t> answers_;
  std::size_t written_since_read_ = 0;
  std::string sequence_;  // an unfinished escape sequence
  int row_ = 0;
  int column_ = 0;
  Style style_;
  bool raw_ = false;
  bool alternate_ = false;
  bool cursor_shown_ = true;
  bool bracketed_paste_ = false;
  bool shown_at_read_ = false;
  bool colour_ = false;
  bool job_control_ = false;
  int job_stop_failure_ = 0;
  std::vector<bool> stops_;
  std::vector<std::string> faults_;
};

}  // namespace ovrank::testing
