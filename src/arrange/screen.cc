/*
 * Turns a Frame into the terminal bytes that bring the window up to date. Each drawing composes a
 * new Canvas and sends only what differs from the one before, or the whole after a resize. The
 * layout is worked out first, since the list, the pane and the counts share the rows between the
 * top line and the bottom one. The scroll positions outlive a drawing and are corrected while the
 * next is composed, when its sizes are known.
 */
#include "arrange/screen.h"

#include <algorithm>
#include <string_view>

namespace ovrank {

namespace texts = arranger_texts;

namespace {

constexpr std::size_t name_width = 19;
// A name, the blank after it and room for one more: a column of the pane.
constexpr std::size_t pane_column_width = 21;
// Between the list and the pane beside it.
constexpr std::size_t pane_gap = 2;
constexpr std::size_t widest_help_keys = 14;

const Style plain{};
const Style bold{false, true, Colour::plain};
const Style reverse{true, false, Colour::plain};

std::size_t digits(std::size_t n) { return std::to_string(n).size(); }

// At least three digits, so that the columns of the list and the pane beside it stay where they
// are until the list reaches 1000 lines.
std::size_t number_width(const Arrangement& list) {
  return std::max<std::size_t>(3, digits(list.size()));
}

// "*>  7 + NAME": the tag, the cursor's arrow, the line's number, its mark
// and the name.
std::size_t list_width(const Arrangement& list) { return 2 + number_width(list) + 3 + name_width; }

// A text already as wide as the column comes back uncut; the test also keeps the subtraction from
// wrapping.
std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

struct Piece {
  std::string text;
  Style style;
};
using Line = std::vector<Piece>;

std::size_t length(const Line& line) {
  std::size_t total = 0;
  for (const Piece& piece : line) total += piece.text.size();
  return total;
}

// Every byte counts as one column, as it does in length, so what was measured to fit takes up just
// that much here.
void put_line(Canvas& canvas, std::size_t row, const Line& line) {
  std::size_t column = 0;
  for (const Piece& piece : line) {
    canvas.put(row, column, piece.text, piece.style);
    column += piece.text.size();
  }
}

std::size_t unread_lines(const Outcome& outcome) {
  return static_cast<std::size_t>(
      std::count(outcome.marks.begin(), outcome.marks.end(), Mark::unread));
}

// The counts, and the lines that the update never reads, each part on the
// row before where it fits, else on a row of its own.
std::vector<Line> counts_lines(const Outcome& outcome, std::size_t width) {
  const std::size_t unread = unread_lines(outcome);
  std::vector<Piece> parts{
      {fill(texts::copied_and_dummies,
            {std::to_string(outcome.copied), std::to_string(outcome.dummies)}),
       plain},
      {fill(texts::deleted_and_duplicated,
            {std::to_string(outcome.deleted), std::to_string(outcome.duplicated)}),
       plain}};
  if (unread == 1) parts.push_back({std::string(texts::line_unread), bold});
  if (unread > 1) parts.push_back({fill(texts::lines_unread, {std::to_string(unread)}), bold});
  std::vector<Line> lines{{parts[0]}};
  // With one-digit counts and one unread line the parts are 20, 23 and 32 long: 20 + 1 + 23 + 3 +
  // 32 = 79 fills one row of width 79, and at 78 the last part gets a row of its own.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const Piece gap{i == 1 ? " " : "   ", plain};
    if (length(lines.back()) + gap.text.size() + parts[i].text.size() <= width)
      lines.back().insert(lines.back().end(), {gap, parts[i]});
    else
      lines.push_back({parts[i]});
  }
  return lines;
}

// The longest form of the title that fits, with "? help" at the right where
// there is room for it.
std::string top_line(const Frame& frame, std::size_t width) {
  const std::string satellites = std::to_string(frame.satellites);
  const std::string lines = std::to_string(frame.list.size());
  const std::string line = std::to_string(frame.list.empty() ? 0 : frame.list.cursor() + 1);
  const std::string forms[] = {
      fill(texts::title, {satellites, lines}) + "   " + fill(texts::position, {line, lines}),
      fill(texts::short_title, {satellites, lines}) + "  " + fill(texts::position, {line, lines}),
      fill(texts::shortest_title, {satellites, lines}) + "  " +
          fill(texts::short_position, {line, lines}),
  };
  const std::string_view help = texts::help_key;
  for (const std::string& form : forms) {
    // At least two blanks part the title from the help key. A form that would fit only without the
    // key is passed over for a shorter one.
    if (form.size() + 2 + help.size() <= width)
      return form + std::string(width - form.size() - help.size(), ' ') + std::string(help);
  }
  // No form left room for the help key, so the shortest goes without it.
  return forms[std::size(forms) - 1];
}

Colour colour_of(Mark mark) {
  switch (mark) {
    case Mark::dummy: return Colour::yellow;
    case Mark::duplicate: return Colour::cyan;
    case Mark::unread: return Colour::red;
    case Mark::copied: break;
  }
  return Colour::plain;
}

// The sign is put on the line with or without colour, so the marks can be told apart on a terminal
// that shows none.
char mark_of(Mark mark) {
  switch (mark) {
    case Mark::dummy: return '+';
    case Mark::duplicate: return '2';
    case Mark::unread: return '-';
    case Mark::copied: break;
  }
  return ' ';
}

bool lit(const Arrangement& list, std::size_t line) {
  if (line == list.cursor()) return true;
  const std::optional<LineSpan> span = list.marked();
  // The span is read only while selecting, when marked() has to hold one; testing selecting()
  // first keeps an empty optional from being read. Both ends belong to the span.
  return list.selecting() && line >= span->first && line <= span->last;
}

// The words of the text in lines of at most width characters; a word
// longer than that is cut.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  // Starting from one empty line, an empty text still gives one row. "half a page down" at width 9
  // becomes "half a" and "page down": 6 + 1 + 4 is too long, 4 + 1 + 4 just fits.
  std::vector<std::string> lines{""};
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    std::string& last = lines.back();
    // Adding a line may move the strings, so last must not be used from here on; the code below
    // asks for lines.back() again.
    if (!last.empty() && last.size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word.substr(0, width);
    at = end + 1;
  }
  return lines;
}

// The help as the screen shows it: the keys in a column, their texts beside
// them, wrapped; a heading across the screen.
std::vector<std::string> help_text(const std::vector<HelpLine>& help, std::size_t width) {
  std::size_t keys = 0;
  for (const HelpLine& line : help) keys = std::max(keys, line.keys.size());
  // Keys longer than the widest do not push the texts further right. With a column of 16, keys of
  // 3 characters get 13 blanks after them and keys of 20 get one.
  keys = std::min(keys, widest_help_keys) + 2;
  std::vector<std::string> out;
  for (const HelpLine& line : help) {
    const bool heading = line.keys.empty();
    // The subtraction is unsigned, so the width must be greater than the key column, which is at
    // most 16.
    const std::vector<std::string> text = wrapped(line.text, heading ? width : width - keys);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::string key = i == 0 ? line.keys : "";
      out.push_back(heading
                        ? text[i]
                        : key + std::string(keys - std::min(keys - 1, key.size()), ' ') + text[i]);
    }
  }
  return out;
}

}  // namespace

// Where everything goes in one drawing, in rows and columns counted from 0. Row 0 is the top line,
// the body starts at row 1, the counts follow it and the last row is the bottom line. The pane's
// numbers mean something only where pane is true, and pane_rows includes its title.
struct Screen::Layout {
  std::size_t width = 0;
  std::vector<Line> counts;
  std::size_t body_rows = 0;  // between the top line and the counts
  std::size_t list_rows = 0;
  bool pane = false;
  std::size_t pane_row = 0;
  std::size_t pane_column = 0;
  std::size_t pane_rows = 0;
  std::size_t pane_width = 0;
};

// Goes to the alternate screen, hides the cursor and turns on the paste brackets, without which
// KeyParser would see pasted text as typed keys.
std::string Screen::opening() { return "\x1b[?1049h\x1b[?25l\x1b[?2004h"; }

// Drops any style still in force, then undoes the three settings of opening in reverse order.
std::string Screen::closing() { return "\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l"; }

Screen::Screen(TerminalSize size, AfterEnter after_enter) : help_(help_lines(after_enter)) {
  resize(size);
}

void Screen::resize(TerminalSize size) {
  // At least 1 each way, because later sums take 1 from these sizes and turn them into unsigned
  // numbers.
  size_.columns = std::max(size.columns, 1);
  size_.rows = std::max(size.rows, 1);
  // What the terminal shows after a resize can't be relied on, so the next drawing is sent whole.
  // The constructor comes through here too.
  shown_.reset();
}

bool Screen::too_small() const {
  return size_.columns < smallest_columns || size_.rows < smallest_rows;
}

// The toggle means opposite things by width. In a wide window the pane stands there by itself when
// there are deleted names, and the toggle hides it; in a narrow one only the toggle shows it, even
// with no names.
bool Screen::pane_shown(const Outcome& outcome, bool toggled) const {
  if (too_small()) return false;
  if (size_.columns >= pane_beside_columns) return !toggled && !outcome.deleted_names.empty();
  return toggled;
}

// As far as the help goes on the screen last drawn; the next drawing holds
// it to the help's end at its own size.
void Screen::scroll_help(std::ptrdiff_t lines) {
  // An earlier scroll may have gone past the end, so the position is brought back before the move
  // is added: with a last top of 12 and help_top_ at 20, one line up gives 11, not 19.
  const auto top = static_cast<std::ptrdiff_t>(std::min(help_top_, last_help_top())) + lines;
  help_top_ = top < 0 ? 0 : static_cast<std::size_t>(top);
}

std::string Screen::draw(const Frame& frame) {
  Canvas canvas(size_);
  compose(frame, canvas);
  std::string out = shown_ ? canvas.changes_from(*shown_) : canvas.whole();
  shown_ = std::move(canvas);
  // The text cursor comes last, because writing the canvas moves the terminal's cursor about.
  return out + place_text_cursor(frame);
}

Screen::Layout Screen::layout_of(const Frame& frame) const {
  Layout layout;
  layout.width = static_cast<std::size_t>(size_.columns - 1);
  layout.counts = counts_lines(frame.outcome, layout.width);
  // The 2 are the top line and the bottom line: 24 rows with one row of counts leave 21. The
  // subtraction would wrap in a tiny window, so compose calls this only after its test of
  // too_small.
  const std::size_t body = static_cast<std::size_t>(size_.rows) - 2 - layout.counts.size();
  layout.body_rows = body;
  layout.list_rows = body;
  layout.pane = pane_shown(frame.outcome, frame.pane_toggled);
  if (!layout.pane) return layout;
  if (size_.columns >= pane_beside_columns) {
    layout.pane_row = 1;
    // Up to 999 lines the list takes 27 columns, 0 to 26, and the pane starts at column 29.
    layout.pane_column = list_width(frame.list) + pane_gap;
    layout.pane_rows = body;
    layout.pane_width = layout.width - layout.pane_column;
    return layout;
  }
  const std::size_t per_line = std::max<std::size_t>(1, layout.width / pane_column_width);
  // One row for the title and the names rounded up to full rows: at width 59 two names fit side by
  // side, so 5 names need 1 + 3 rows. The pane gets at most half the body, so of 21 rows the list
  // keeps at least 11.
  const std::size_t needs = 1 + (frame.outcome.deleted_names.size() + per_line - 1) / per_line;
  layout.pane_rows = std::min(needs, body / 2);
  layout.list_rows = body - layout.pane_rows;
  layout.pane_row = 1 + layout.list_rows;
  layout.pane_width = layout.width;
  return layout;
}

void Screen::compose(const Frame& frame, Canvas& canvas) {
  if (too_small()) {
    canvas.put(0, 0, texts::too_small);
    return;
  }
  const Layout layout = layout_of(frame);
  page_rows_ = std::max<std::size_t>(1, layout.list_rows);
  canvas.put(0, 0, top_line(frame, layout.width));
  // The help takes the body in place of the list and the pane, whose scroll positions stay as they
  // were for the return.
  if (frame.help) {
    put_help(layout, canvas);
  } else {
    put_list(frame, layout, canvas);
    if (layout.pane) put_pane(frame, layout, canvas);
  }
  for (std::size_t i = 0; i < layout.counts.size(); ++i)
    put_line(canvas, 1 + layout.body_rows + i, layout.counts[i]);
  canvas.put(static_cast<std::size_t>(size_.rows - 1), 0, frame.bottom);
}

void Screen::put_list(const Frame& frame, const Layout& layout, Canvas& canvas) {
  keep_cursor_in_view(frame, layout.list_rows);
  const Arrangement& list = frame.list;
  const std::size_t numbers = number_width(list);
  for (std::size_t i = 0; i < layout.list_rows && top_ + i < list.size(); ++i) {
    const std::size_t line = top_ + i;
    const std::size_t row = 1 + i;
    const Style base = lit(list, line) ? reverse : plain;
    // The bar is painted before the texts, so that the blanks between them have its style too.
    canvas.paint(row, 0, list_width(list), base);
    Style tag = base;
    tag.bold = frame.colour;
    if (list.tagged(line)) canvas.put(row, 0, "*", tag);
    if (line == list.cursor()) canvas.put(row, 1, ">", base);
    canvas.put(row, 2, right_aligned(std::to_string(line + 1), numbers), base);
    // There must be a mark for every line: at() throws if the outcome was made from a shorter list
    // than the one drawn.
    const Mark mark = frame.outcome.marks.at(line);
    Style marked = base;
    if (frame.colour) marked.colour = colour_of(mark);
    // With numbers three wide the tag is in column 0, the arrow in 1, the number in 2 to 4, the
    // mark in 6 and the name from 8.
    canvas.put(row, 3 + numbers, std::string(1, mark_of(mark)), marked);
    canvas.put(row, 5 + numbers, list.names()[line], base);
  }
}

// The pane's title is a bar across it; its names stand below in columns,
// and where they do not all fit, the last place says how many more there
// are.
void Screen::put_pane(const Frame& frame, const Layout& layout, Canvas& canvas) {
  const std::vector<std::string>& names = frame.outcome.deleted_names;
  canvas.paint(layout.pane_row, layout.pane_column, layout.pane_width, reverse);
  canvas.put(layout.pane_row, layout.pane_column,
             fill(texts::pane_title, {std::to_string(frame.outcome.deleted)}), reverse);
  const PaneGrid grid{std::max<std::size_t>(1, layout.pane_width / pane_column_width),
                      layout.pane_rows - 1};
  const std::size_t per_line = grid.per_line;
  const std::size_t room = grid.rows * per_line;
  if (frame.pane_cursor)
    keep_pane_cursor_in_view(*frame.pane_cursor, grid, names);
  else
    pane_top_ = 0;
  // The names may have become fewer since pane_top_ was set; held to their number, the
  // subtractions below cannot wrap.
  const std::size_t first = std::min(pane_top_ * per_line, names.size());
  const bool more = names.size() - first > room;
  // The note of how many more takes the last place: with room for 6 and 10 names, 5 are shown and
  // the note says 5 more. With no names the room may be 0, but then more is false.
  const std::size_t count = more ? room - 1 : names.size() - first;
  // Places run across a row first and then down, below the title.
  const auto place = [&](std::size_t i, const std::string& text, Style style) {
    canvas.put(layout.pane_row + 1 + i / per_line,
               layout.pane_column + (i % per_line) * pane_column_width, text, style);
  };
  for (std::size_t i = 0; i < count; ++i)
    place(i, names[first + i], frame.pane_cursor == first + i ? reverse : plain);
  if (more)
    place(count, fill(texts::and_more, {std::to_string(names.size() - first - count)}), plain);
}

void Screen::put_help(const Layout& layout, Canvas& canvas) {
  const std::vector<std::string> text = help_text(help_, layout.width);
  // The rows and the length of this drawing are stored before the position is held to the end,
  // since a new width wraps the help to another length.
  help_rows_ = std::max<std::size_t>(1, layout.body_rows);
  help_length_ = text.size();
  help_top_ = std::min(help_top_, last_help_top());
  for (std::size_t i = 0; i < layout.body_rows && help_top_ + i < text.size(); ++i)
    canvas.put(1 + i, 0, text[help_top_ + i]);
}

void Screen::keep_cursor_in_view(const Frame& frame, std::size_t rows) {
  if (rows == 0) return;
  const std::size_t cursor = frame.list.cursor();
  if (cursor < top_ || cursor >= top_ + rows) {
    if (frame.jumped)
      top_ = cursor > rows / 2 ? cursor - rows / 2 : 0;
    else
      top_ = cursor < top_ ? cursor : cursor - rows + 1;
  }
  // No rows stay empty below the last line while lines are hidden above: 150 lines in 20 rows have
  // a top of 130 at most. The cursor stays in view, being on one of those lines.
  top_ = std::min(top_, frame.list.size() > rows ? frame.list.size() - rows : 0);
}

// The row of names that holds the cursor comes into view; the last place
// of the view, which says how many more there are, holds no name.
void Screen::keep_pane_cursor_in_view(std::size_t cursor, const PaneGrid& grid,
                                      const std::vector<std::string>& names) {
  if (grid.rows == 0) return;
  const std::size_t row = cursor / grid.per_line;
  if (row < pane_top_) pane_top_ = row;
  if (row >= pane_top_ + grid.rows) pane_top_ = row - grid.rows + 1;
  const std::size_t first = pane_top_ * grid.per_line;
  const std::size_t room = grid.rows * grid.per_line;
  if (names.size() - first > room && cursor == first + room - 1) ++pane_top_;
}

std::string Screen::place_text_cursor(const Frame& frame) {
  if (frame.typing_at && !too_small()) {
    text_cursor_shown_ = true;
    // The terminal counts from 1: in 80 columns the furthest place is 78 here and 79 in the
    // sequence.
    const std::size_t column =
        std::min(*frame.typing_at, static_cast<std::size_t>(size_.columns - 2));
    return "\x1b[" + std::to_string(size_.rows) + ';' + std::to_string(column + 1) + "H\x1b[?25h";
  }
  // Hiding is sent once, when typing ends; showing is sent at every drawing, along with the place.
  if (!text_cursor_shown_) return "";
  text_cursor_shown_ = false;
  return "\x1b[?25l";
}

}  // namespace ovrank
