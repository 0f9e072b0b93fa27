/*
 * Plays a terminal in memory: scripted entries go out one per read, and the bytes written back are
 * parsed into a grid of styled cells that tests query. Each written byte goes through take, which
 * either puts a character at the cursor or gathers an escape sequence for perform to carry out.
 * Both grids share one cursor and one style, and the mode flag picks the grid drawn on. Input the
 * parser does not know is recorded as a fault, and the run goes on.
 */
#include "fake_terminal.h"

#include <utility>

namespace ovrank::testing {

FakeTerminal::FakeTerminal(int columns, int rows)
    : size_{columns, rows},
      main_grid_(static_cast<std::size_t>(rows),
                 std::vector<Cell>(static_cast<std::size_t>(columns))),
      alternate_grid_(main_grid_) {}

void FakeTerminal::type(std::string bytes) {
  script_.push_back({{TerminalInput::Kind::bytes, std::move(bytes), 0, 0}});
}

void FakeTerminal::pause() { script_.push_back({{TerminalInput::Kind::timed_out, "", 0, 0}}); }

// The script entry carries no size; the size waits in a second queue. The two stay in step because
// read takes one size for each resized entry.
void FakeTerminal::resize_to(int columns, int rows) {
  script_.push_back({{TerminalInput::Kind::resized, "", 0, 0}});
  sizes_.push_back({columns, rows});
}

void FakeTerminal::stop(int signal) {
  script_.push_back({{TerminalInput::Kind::stopped, "", signal, 0}});
}

void FakeTerminal::stop_job() {
  script_.push_back({{TerminalInput::Kind::job_stop, "", 0, 0}});
}

void FakeTerminal::continue_job() { script_.push_back({{TerminalInput::Kind::continued, "", 0, 0}}); }

void FakeTerminal::fail_read(int cause) {
  script_.push_back({{TerminalInput::Kind::closed, "", 0, cause}});
}

// The cause must not be 0, since 0 marks an ordinary entry. This entry takes up no read:
// reach_write_failures removes it before read looks at the front of the script.
void FakeTerminal::fail_writes(int cause) { script_.push_back({{}, cause}); }

// Both read and write call this, so a failure takes hold as soon as the entries before it are used
// up, even if no further read comes. Of several in a row the last cause stands.
void FakeTerminal::reach_write_failures() {
  while (!script_.empty() && script_.front().write_failure != 0) {
    write_failure_ = script_.front().write_failure;
    script_.pop_front();
  }
}

std::string FakeTerminal::row(int r) const {
  std::string text;
  for (const Cell& cell : alternate_grid_.at(static_cast<std::size_t>(r))) text += cell.c;
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<std::string> FakeTerminal::rows() const {
  std::vector<std::string> out;
  for (int r = 1; r < size_.rows - 1; ++r) out.push_back(row(r));
  return out;
}

std::vector<std::string> FakeTerminal::screen() const {
  std::vector<std::string> out;
  for (int r = 0; r < size_.rows; ++r) out.push_back(row(r));
  return out;
}

const FakeTerminal::Cell& FakeTerminal::cell(int r, int column) const {
  return alternate_grid_.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(column));
}

bool FakeTerminal::reversed(int r, int column) const { return cell(r, column).style.reverse; }

bool FakeTerminal::reversed_from(int r, int column, std::size_t length) const {
  for (std::size_t i = 0; i < length; ++i)
    if (!reversed(r, column + static_cast<int>(i))) return false;
  return true;
}

bool FakeTerminal::bold(int r, int column) const { return cell(r, column).style.bold; }

char FakeTerminal::colour(int r, int column) const { return cell(r, column).style.colour; }

// Read n first stores what was written before it, then hands out entry n. The answer to entry 0 is
// therefore stored by the second read, in answers_[1]; with no later read it is still being
// counted.
std::size_t FakeTerminal::bytes_answering(std::size_t entry) const {
  return entry + 1 < answers_.size() ? answers_[entry + 1] : written_since_read_;
}

int FakeTerminal::enter_raw_mode() {
  raw_ = true;
  return 0;
}

// A shell takes the terminal while the job is stopped: whatever it showed
// is gone when the job goes on.
int FakeTerminal::stop_as_job() {
  if (job_stop_failure_ != 0) return job_stop_failure_;
  stops_.push_back(!alternate_ && cursor_shown_ && !bracketed_paste_ && plain_style());
  lose_what_is_shown();
  return 0;
}

TerminalInput FakeTerminal::read(int timeout_ms) {
  if (!raw_) faults_.emplace_back("read while the terminal is not raw");
  answers_.push_back(std::exchange(written_since_read_, 0));
  shown_at_read_ = cursor_shown_;
  reach_write_failures();
  if (script_.empty()) return {TerminalInput::Kind::closed, "", 0, 0};
  TerminalInput input = std::move(script_.front().input);
  script_.pop_front();
  if (input.kind == TerminalInput::Kind::timed_out && timeout_ms == Terminal::no_timeout)
    faults_.emplace_back("a pause while the reader waits for ever");
  if (input.kind == TerminalInput::Kind::resized) {
    // The new size must be in place first, because the lost grids are built from it.
    size_ = sizes_.front();
    sizes_.pop_front();
    lose_what_is_shown();
  }
  if (input.kind == TerminalInput::Kind::continued) lose_what_is_shown();
  return input;
}

// Every cell shows "#" until the program draws it again.
void FakeTerminal::lose_what_is_shown() {
  const Grid lost(static_cast<std::size_t>(size_.rows),
                  std::vector<Cell>(static_cast<std::size_t>(size_.columns), Cell{'#', {}}));
  main_grid_ = lost;
  alternate_grid_ = lost;
  row_ = 0;
  column_ = 0;
}

int FakeTerminal::write(std::string_view bytes) {
  reach_write_failures();
  if (write_failure_ != 0) return write_failure_;
  written_since_read_ += bytes.size();
  for (const char c : bytes) take(c);
  return 0;
}

void FakeTerminal::take(char c) {
  if (!sequence_.empty()) {
    sequence_ += c;
    // The '[' in second place lies within the range of final bytes (0x40 to 0x7E), so it must not
    // end the sequence. In ESC [ 2 J only the J does. An unfinished sequence is kept across
    // writes.
    const bool introducer = sequence_.size() == 2;
    if (introducer && c != '[') {
      faults_.push_back("not a CSI sequence: " + sequence_);
      sequence_.clear();
    } else if (!introducer && c >= 0x40 && c <= 0x7E) {
      perform(std::exchange(sequence_, std::string()));
    }
    return;
  }
  if (c == '\x1b')
    sequence_ = c;
  else if (c >= 0x20 && c <= 0x7E)
    put(c);
  else
    faults_.push_back("control byte " + std::to_string(static_cast<unsigned char>(c)));
}

void FakeTerminal::put(char c) {
  // With 80 columns, characters are taken in columns 0 to 78; the cursor does not move past 79.
  if (column_ >= size_.columns - 1) {
    faults_.push_back("a character in the last column, or past it, on row " + std::to_string(row_));
    return;
  }
  grid()[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = Cell{c, style_};
  ++column_;
}

void FakeTerminal::perform(const std::string& sequence) {
  const char final_byte = sequence.back();
  // Drops ESC and '[' in front and the final byte: ESC [ 1;5 H has 6 bytes, which leaves the 3 of
  // "1;5".
  const std::string parameters = sequence.substr(2, sequence.size() - 3);
  if (!parameters.empty() && parameters[0] == '?') return perform_private(parameters, final_byte);
  if (final_byte == 'H') return move_to(parameters);
  if (final_byte == 'm') return select_style(parameters);
  if (final_byte == 'K' && parameters.empty()) {
    auto& line = grid()[static_cast<std::size_t>(row_)];
    // Erasing reaches the last column, which put refuses, and gives the blanks the style in force,
    // so a reversed line can run to the edge. The cursor stays.
    for (std::size_t c = static_cast<std::size_t>(column_); c < line.size(); ++c)
      line[c] = Cell{' ', style_};
    return;
  }
  if (final_byte == 'J' && parameters == "2") {
    for (auto& line : grid()) line.assign(line.size(), Cell{' ', style_});
    return;
  }
  faults_.push_back("unknown sequence: ESC" + sequence.substr(1));
}

void FakeTerminal::perform_private(const std::string& parameters, char final_byte) {
  const bool on = final_byte == 'h';
  if (final_byte != 'h' && final_byte != 'l')
    faults_.push_back("unknown private sequence " + parameters + final_byte);
  else if (parameters == "?1049")
    alternate_ = on;
  else if (parameters == "?25")
    cursor_shown_ = on;
  else if (parameters == "?2004")
    bracketed_paste_ = on;
  else
    faults_.push_back("unknown private mode " + parameters);
}

// The styles the arranger uses: plain (0, or nothing), bold (1), reverse
// (7) and the colours red, yellow and cyan (31, 33, 36).
void FakeTerminal::select_style(const std::string& parameters) {
  // The loop runs at least once, so empty parameters reset the style. "1;31" sets bold, moves on
  // to 2, sets colour '1', then ends at 5, past the length of 4.
  std::size_t at = 0;
  do {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    const std::string value = parameters.substr(at, end - at);
    if (value.empty() || value == "0")
      style_ = Style{};
    else if (value == "1")
      style_.bold = true;
    else if (value == "7")
      style_.reverse = true;
    else if (value == "31" || value == "33" || value == "36")
      style_.colour = value[1];
    else
      faults_.push_back("unknown style " + value);
    at = end + 1;
  } while (at <= parameters.size());
}

void FakeTerminal::move_to(const std::string& parameters) {
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string::npos) {
    faults_.push_back("a cursor position without a column: " + parameters);
    return;
  }
  // Sequences count from 1, the grid from 0: "5;10" becomes row 4, column 9.
  row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
  column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
  if (row_ < 0 || row_ >= size_.rows || column_ < 0 || column_ >= size_.columns) {
    faults_.push_back("a cursor position off the screen: " + parameters);
    // Back to the top left, so that later characters and erasures index inside the grid.
    row_ = 0;
    column_ = 0;
  }
}

}  // namespace ovrank::testing
