/*
 * Keeps a terminal in memory for a test to drive and inspect. The test queues input that read
 * hands out entry by entry, while write passes its bytes singly to take, which puts a character in
 * the current grid or collects an escape sequence for perform. Faults are gathered as text and
 * stop nothing, so a test has to look at them itself. Cursor, reverse flag and a half-received
 * sequence carry over between writes.
 */
#include "fake_terminal.h"

#include <utility>

namespace ovrank::testing {

// Copying main_grid_ relies on its being declared before alternate_grid_.
FakeTerminal::FakeTerminal(int columns, int rows)
    : size_{columns, rows},
      main_grid_(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(columns))),
      alternate_grid_(main_grid_) {}

void FakeTerminal::type(std::string bytes) {
  script_.push_back({TerminalInput::Kind::bytes, std::move(bytes), 0, 0});
}

void FakeTerminal::pause() { script_.push_back({TerminalInput::Kind::timed_out, "", 0, 0}); }

void FakeTerminal::resize_to(int columns, int rows) {
  // Each resize puts one entry in both queues and read takes one from both, which keeps sizes
  // matched to their resizes.
  script_.push_back({TerminalInput::Kind::resized, "", 0, 0});
  sizes_.push_back({columns, rows});
}

void FakeTerminal::stop(int signal) { script_.push_back({TerminalInput::Kind::stopped, "", signal, 0}); }

std::string FakeTerminal::row(int r) const {
  std::string text;
  for (const Cell& cell : alternate_grid_.at(static_cast<std::size_t>(r))) text += cell.c;
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text goes.
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<std::string> FakeTerminal::rows() const {
  std::vector<std::string> out;
  for (int r = 1; r < size_.rows - 1; ++r) out.push_back(row(r));
  return out;
}

bool FakeTerminal::reversed(int r, int column) const {
  return alternate_grid_.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(column)).reverse;
}

bool FakeTerminal::reversed_from(int r, int column, std::size_t length) const {
  for (std::size_t i = 0; i < length; ++i)
    if (!reversed(r, column + static_cast<int>(i))) return false;
  return true;
}

std::size_t FakeTerminal::bytes_answering(std::size_t entry) const {
  // answers_[0] counts what was written before the first read, so an entry's answer sits one place
  // later. With 100 bytes, a read, 20 bytes, a read and 5 bytes, entry 0 gives 20 and entry 1 the
  // running count, 5.
  return entry + 1 < answers_.size() ? answers_[entry + 1] : written_since_read_;
}

int FakeTerminal::enter_raw_mode() {
  raw_ = true;
  return 0;
}

TerminalInput FakeTerminal::read(int timeout_ms) {
  if (!raw_) faults_.emplace_back("read while the terminal is not raw");
  answers_.push_back(std::exchange(written_since_read_, 0));
  shown_at_read_ = cursor_shown_;
  if (script_.empty()) return {TerminalInput::Kind::closed, "", 0, 0};
  TerminalInput input = std::move(script_.front());
  script_.pop_front();
  if (input.kind == TerminalInput::Kind::timed_out && timeout_ms == Terminal::no_timeout)
    faults_.emplace_back("a pause while the reader waits for ever");
  if (input.kind == TerminalInput::Kind::resized) {
    size_ = sizes_.front();
    sizes_.pop_front();
    // Whatever the terminal showed is gone: the program must draw it all.
    const Grid blank(static_cast<std::size_t>(size_.rows),
                     std::vector<Cell>(static_cast<std::size_t>(size_.columns), Cell{'#', false}));
    // The cells hold '#', not blanks, so a spot left undrawn shows up in row.
    main_grid_ = blank;
    alternate_grid_ = blank;
    row_ = 0;
    column_ = 0;
  }
  return input;
}

int FakeTerminal::write(std::string_view bytes) {
  written_since_read_ += bytes.size();
  for (const char c : bytes) take(c);
  return 0;
}

void FakeTerminal::take(char c) {
  if (!sequence_.empty()) {
    sequence_ += c;
    // '[' is itself in the final-byte range, so without this test a sequence would end at its
    // second byte.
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
  // With 80 columns, 0 to 78 take a character and 79 is refused.
  if (column_ >= size_.columns - 1) {
    faults_.push_back("a character in the last column, or past it, on row " + std::to_string(row_));
    return;
  }
  grid()[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = Cell{c, reverse_};
  ++column_;
}

void FakeTerminal::perform(const std::string& sequence) {
  const char final_byte = sequence.back();
  // "ESC[5;10H" is 7 characters long and leaves 4, "5;10"; the shortest sequence, 3 long, leaves
  // none.
  const std::string parameters = sequence.substr(2, sequence.size() - 3);
  if (!parameters.empty() && parameters[0] == '?') return perform_private(parameters, final_byte);
  if (final_byte == 'H') return move_to(parameters);
  if (final_byte == 'K' && parameters.empty()) {
    auto& line = grid()[static_cast<std::size_t>(row_)];
    // Erasing includes the last column, which put refuses, and does not move the cursor.
    for (std::size_t c = static_cast<std::size_t>(column_); c < line.size(); ++c) line[c] = Cell{' ', reverse_};
    return;
  }
  if (final_byte == 'm' && (parameters == "7" || parameters == "0")) {
    reverse_ = parameters == "7";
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
  else
    faults_.push_back("unknown private mode " + parameters);
}

void FakeTerminal::move_to(const std::string& parameters) {
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string::npos) {
    faults_.push_back("a cursor position without a column: " + parameters);
    return;
  }
  // Positions count from 1 on the wire and from 0 here: "5;10" is row 4, column 9.
  row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
  column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
  if (row_ < 0 || row_ >= size_.rows || column_ < 0 || column_ >= size_.columns) {
    faults_.push_back("a cursor position off the screen: " + parameters);
    // put and the line erase index the grid unchecked, so the cursor must return inside it.
    row_ = 0;
    column_ = 0;
  }
}

}  // namespace ovrank::testing
