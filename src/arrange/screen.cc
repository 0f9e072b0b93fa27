#include "arrange/screen.h"

#include <algorithm>
#include <string_view>

namespace ovrank {

namespace {

constexpr std::string_view reverse = "\x1b[7m";
constexpr std::string_view plain = "\x1b[0m";
constexpr std::string_view erase_to_end = "\x1b[K";
// A name, the blank after it and room for one more: a column of the pane.
constexpr std::size_t pane_column = 21;
constexpr std::size_t name_width = 19;

constexpr std::string_view help_text[] = {
    "Up Down PgUp PgDn Home End j k: cursor",
    "K J Ctrl-Up Ctrl-Down: move line(s)",
    "v select   d delete   c copy below",
    "a add   e edit   / find   n find next",
    "s sort A-Z   u undo   U Ctrl-R redo",
    "x deleted satellites   ? this help",
    "Enter done   q Esc quit (Ctrl-C: now)",
};

// Row and column count from 1, as the terminal counts them.
std::string at(std::size_t row, std::size_t column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// The name's bytes as the screen shows them: one column each, and a byte
// that is no printable ASCII character as "?".
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

// The last column stays empty: a terminal that has just written there waits
// to wrap, and some then erase that column with the rest of the line.
std::string plain_row(std::string text, std::size_t width) {
  text.resize(std::min(text.size(), width));
  return text.append(erase_to_end);
}

std::string reverse_row(std::string text, std::size_t width) {
  text.resize(std::min(text.size(), width));
  return std::string(reverse).append(text).append(plain).append(erase_to_end);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The forecast marks every line of the list.
char mark_of(const Outcome& outcome, std::size_t line) {
  switch (outcome.marks.at(line)) {
    case Mark::copied: return ' ';
    case Mark::dummy: return '+';
    case Mark::duplicate: return '2';
    case Mark::unread: return '-';
  }
  return ' ';
}

std::string top_line(const Frame& frame, std::size_t width) {
  const std::string satellites = std::to_string(frame.slot_count);
  const std::string lines = std::to_string(frame.list.size());
  const std::string help = "? help";
  std::string text = "ovrank - OV.ORB: " + satellites + " satellites, list: " + lines + " lines";
  if (text.size() + 2 + help.size() > width) text = "ovrank  " + satellites + " sat.  " + lines + " lines";
  if (text.size() + 2 + help.size() <= width) text = padded(text, width - help.size()) + help;
  return plain_row(text, width);
}

// The counts, and the two keys most wanted, on one line where they fit;
// on a narrow screen without the keys, on two lines if they must.
std::vector<std::string> status_lines(const Outcome& outcome, std::size_t width) {
  const std::string first = "Copied " + std::to_string(outcome.copied) + ", dummies " +
                            std::to_string(outcome.dummies) + ",";
  const std::string second = "deleted " + std::to_string(outcome.deleted) + ", duplicated " +
                             std::to_string(outcome.duplicated);
  const std::string counts = first + ' ' + second;
  const std::string keys = "   Enter done  q quit";
  if (counts.size() + keys.size() <= width) return {counts + keys};
  if (counts.size() <= width) return {counts};
  return {first, second};
}

struct Area {
  std::size_t columns;
  std::size_t rows;
};

std::vector<std::string> pane_lines(const Outcome& outcome, Area area) {
  std::vector<std::string> lines{"Deleted satellites: " + std::to_string(outcome.deleted)};
  const std::size_t per_line = std::max<std::size_t>(1, area.columns / pane_column);
  for (std::size_t i = 0; i < outcome.deleted_names.size() && lines.size() <= area.rows; ++i) {
    if (i % per_line == 0) lines.emplace_back();
    lines.back() += padded(shown(outcome.deleted_names[i]), pane_column);
  }
  lines.resize(area.rows);
  return lines;
}

std::size_t pane_needs(const Outcome& outcome, std::size_t width) {
  const std::size_t per_line = std::max<std::size_t>(1, width / pane_column);
  return 1 + (outcome.deleted_names.size() + per_line - 1) / per_line;
}

std::size_t digits(std::size_t n) { return std::to_string(n).size(); }

}  // namespace

std::string Screen::opening() { return "\x1b[?1049h\x1b[?25l"; }

std::string Screen::closing() { return "\x1b[0m\x1b[?25h\x1b[?1049l"; }

void Screen::resize(TerminalSize size) {
  size_.columns = std::max(size.columns, 1);
  size_.rows = std::max(size.rows, 1);
  drawn_.clear();
}

std::string Screen::draw(const Frame& frame) {
  const std::vector<std::string> rows = rows_of(frame);
  const bool whole = drawn_.size() != rows.size();
  if (whole) drawn_.assign(rows.size(), std::string());
  std::string out = whole ? std::string(plain) : std::string();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!whole && rows[i] == drawn_[i]) continue;
    out += at(i + 1, 1) + rows[i];
    drawn_[i] = rows[i];
  }
  return out + place_text_cursor(frame);
}

Screen::Layout Screen::layout_of(const Frame& frame) const {
  const auto height = static_cast<std::size_t>(size_.rows);
  const auto width = static_cast<std::size_t>(size_.columns - 1);
  Layout layout{0, 0, status_lines(frame.outcome, width)};
  while (layout.status.size() > 1 && layout.status.size() + 1 >= height)
    layout.status.erase(layout.status.begin());
  const std::size_t body = height > layout.status.size() + 1 ? height - layout.status.size() - 1 : 0;
  if (frame.deleted_pane) layout.pane_rows = std::min(pane_needs(frame.outcome, width), body / 2);
  layout.list_rows = body - layout.pane_rows;
  return layout;
}

std::vector<std::string> Screen::rows_of(const Frame& frame) {
  const auto width = static_cast<std::size_t>(size_.columns - 1);
  Layout layout = layout_of(frame);
  page_rows_ = std::max<std::size_t>(1, layout.list_rows);
  std::vector<std::string> rows{top_line(frame, width)};
  if (frame.help) {
    for (std::size_t i = 0; i < layout.list_rows + layout.pane_rows; ++i)
      rows.push_back(plain_row(i < std::size(help_text) ? std::string(help_text[i]) : "", width));
  } else {
    add_list_rows(frame, layout.list_rows, rows);
    // The pane's title is a bar across the screen; its names stand below.
    const std::vector<std::string> pane = pane_lines(frame.outcome, {width, layout.pane_rows});
    for (std::size_t i = 0; i < pane.size(); ++i)
      rows.push_back(i == 0 ? reverse_row(padded(pane[i], width), width) : plain_row(pane[i], width));
  }
  if (!frame.bottom.empty()) layout.status.back() = shown(frame.bottom);
  for (const std::string& line : layout.status) rows.push_back(plain_row(line, width));
  rows.resize(static_cast<std::size_t>(size_.rows));
  return rows;
}

void Screen::add_list_rows(const Frame& frame, std::size_t count, std::vector<std::string>& rows) {
  keep_cursor_in_view(frame.list, count);
  const auto width = static_cast<std::size_t>(size_.columns - 1);
  const std::optional<LineSpan> marked = frame.list.marked();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t line = top_ + i;
    if (line >= frame.list.size()) {
      rows.push_back(plain_row("", width));
      continue;
    }
    const bool lit = line == frame.list.cursor() ||
                     (frame.list.selecting() && line >= marked->first && line <= marked->last);
    std::string text = list_row(frame, line);
    rows.push_back(lit ? reverse_row(text, width) : plain_row(text, width));
  }
}

// ">  12 + NAME": the cursor's arrow, the line's number, its mark, and the
// name padded so that a lit row is one even bar.
std::string Screen::list_row(const Frame& frame, std::size_t line) const {
  const std::size_t number_width = std::max<std::size_t>(3, digits(frame.list.size()));
  std::string number = std::to_string(line + 1);
  std::string text(1, line == frame.list.cursor() ? '>' : ' ');
  text.append(number_width - number.size(), ' ').append(number);
  text.append(1, ' ').append(1, mark_of(frame.outcome, line)).append(1, ' ');
  return text + padded(shown(frame.list.names()[line]), name_width);
}

void Screen::keep_cursor_in_view(const Arrangement& list, std::size_t list_rows) {
  if (list_rows == 0) return;
  const std::size_t cursor = list.cursor();
  if (cursor < top_) top_ = cursor;
  if (cursor >= top_ + list_rows) top_ = cursor - list_rows + 1;
  top_ = std::min(top_, list.size() > list_rows ? list.size() - list_rows : 0);
}

std::string Screen::place_text_cursor(const Frame& frame) {
  if (frame.typing) {
    text_cursor_shown_ = true;
    // After the text, or on the last column it shows; a screen of one
    // column has only that one.
    const auto last_shown = static_cast<std::size_t>(std::max(size_.columns - 1, 1));
    const std::size_t column = std::min(frame.bottom.size() + 1, last_shown);
    return at(static_cast<std::size_t>(size_.rows), column) + "\x1b[?25h";
  }
  if (!text_cursor_shown_) return "";
  text_cursor_shown_ = false;
  return "\x1b[?25l";
}

}  // namespace ovrank
