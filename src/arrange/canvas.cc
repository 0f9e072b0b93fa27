#include "arrange/canvas.h"

#include <algorithm>

namespace ovrank {

namespace {

// Changed cells this close together go out as one run: moving the cursor
// over the cells between them would cost as much as writing them.
constexpr std::size_t gap_worth_skipping = 6;

// Row and column count from 1, as the terminal counts them.
std::string at(std::size_t row, std::size_t column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

char colour_digit(Colour colour) {
  switch (colour) {
    case Colour::red: return '1';
    case Colour::yellow: return '3';
    case Colour::cyan: return '6';
    case Colour::plain: break;
  }
  return '9';
}

// From any style to this one: everything off, then what it has.
std::string select_style(const Style& style) {
  std::string out = "\x1b[0";
  if (style.bold) out += ";1";
  if (style.reverse) out += ";7";
  if (style.colour != Colour::plain) out.append(";3").push_back(colour_digit(style.colour));
  return out + 'm';
}

char shown(char c) { return c >= 0x20 && c <= 0x7E ? c : '?'; }

}  // namespace

Canvas::Canvas(TerminalSize size)
    : width_(static_cast<std::size_t>(std::max(size.columns - 1, 0))),
      cells_(static_cast<std::size_t>(std::max(size.rows, 0)), Row(width_)) {}

void Canvas::put(std::size_t row, std::size_t column, std::string_view text, Style style) {
  if (row >= height()) return;
  for (std::size_t i = 0; i < text.size() && column + i < width_; ++i)
    cells_[row][column + i] = Cell{shown(text[i]), style};
}

void Canvas::paint(std::size_t row, std::size_t column, std::size_t count, Style style) {
  if (row >= height()) return;
  for (std::size_t i = 0; i < count && column + i < width_; ++i)
    cells_[row][column + i] = Cell{' ', style};
}

std::string Canvas::changes_from(const Canvas& before) const {
  std::string out;
  Style style;
  for (std::size_t r = 0; r < height(); ++r) add_row_changes(r, before.cells_[r], out, style);
  if (style != Style{}) out += select_style(Style{});
  return out;
}

std::string Canvas::whole() const {
  const Canvas blank(TerminalSize{static_cast<int>(width_ + 1), static_cast<int>(height())});
  return "\x1b[0m\x1b[2J" + changes_from(blank);
}

// The runs of changed cells before the row's blank end, and an erase to the
// end of the line where that end was not blank before.
void Canvas::add_row_changes(std::size_t r, const Row& before, std::string& out,
                             Style& style) const {
  const Row& now = cells_[r];
  const std::size_t end = blank_from(now);
  std::size_t written_to = std::string::npos;  // the column after the last cell written
  for (std::size_t first = 0; first < end; ++first) {
    if (now[first] == before[first]) continue;
    std::size_t last = first;
    for (std::size_t next = first + 1; next < end && next <= last + gap_worth_skipping; ++next)
      if (now[next] != before[next]) last = next;
    out += at(r, first);
    for (std::size_t column = first; column <= last; ++column) {
      if (now[column].style != style) out += select_style(style = now[column].style);
      out += now[column].c;
    }
    first = last;
    written_to = last + 1;
  }
  if (blank_from(before) <= end) return;
  if (written_to != end) out += at(r, end);
  if (style != Style{}) out += select_style(style = Style{});
  out += "\x1b[K";
}

std::size_t Canvas::blank_from(const Row& row) {
  std::size_t end = row.size();
  while (end > 0 && row[end - 1] == Cell{}) --end;
  return end;
}

}  // namespace ovrank
