// A screen's worth of character cells, each with its style, and the VT
// sequences that turn what a terminal shows into it: only the cells that
// changed are sent, so that a key press costs a few dozen bytes. The last
// column of the terminal is never written: a terminal that has just written
// there waits to wrap, and some then erase that column with the rest of the
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal.h"

namespace ovrank {

enum class Colour : std::uint8_t { plain, red, yellow, cyan };

struct Style {
  bool reverse = false;
  bool bold = false;
  Colour colour = Colour::plain;

  bool operator==(const Style& other) const {
    return reverse == other.reverse && bold == other.bold && colour == other.colour;
  }
  bool operator!=(const Style& other) const { return !(*this == other); }
};

class Canvas {
 public:
  // Blank cells: as many columns as the terminal has, but its last.
  explicit Canvas(TerminalSize size);

  std::size_t width() const { return width_; }
  std::size_t height() const { return cells_.size(); }

  // The text from this cell on, as far as the canvas reaches; a byte that
  // is no printable ASCII character shows as "?".
  void put(std::size_t row, std::size_t column, std::string_view text, Style style = {});
  // Blanks of this style over count cells, as far as the canvas reaches.
  void paint(std::size_t row, std::size_t column, std::size_t count, Style style);

  // The bytes that bring a terminal from showing before to this canvas, of
  // the same size; plain style at the end.
  std::string changes_from(const Canvas& before) const;
  // The bytes that draw this canvas whatever the terminal showed.
  std::string whole() const;

 private:
  struct Cell {
    char c = ' ';
    Style style;
    bool operator==(const Cell& other) const { return c == other.c && style == other.style; }
    bool operator!=(const Cell& other) const { return !(*this == other); }
  };
  using Row = std::vector<Cell>;
  void add_row_changes(std::size_t r, const Row& before, std::string& out, Style& style) const;
  static std::size_t blank_from(const Row& row);

  std::size_t width_;
  std::vector<Row> cells_;
};

}  // namespace ovrank
