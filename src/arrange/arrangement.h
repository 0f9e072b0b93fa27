// The list being arranged: its lines, the cursor, a selection, the tagged
// lines, and every change since the start, so that each can be undone and
// redone. A line is a name kept as its bytes.
//
// Every change replaces a run of neighbouring lines with other lines, so
// the history keeps only those runs, before and after: a long history of
// small moves stays small. A tag belongs to its line and goes where the
// line goes; tagging is no change of the list, and undoing a change gives
// the lines it touched the tags they had before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrank {

// Lines first to last, both included.
struct LineSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t size() const { return last - first + 1; }
};

// Where the tagged lines go: below the cursor's line, or above it.
enum class Side { below, above };

struct FindResult {
  bool found = false;
  bool wrapped = false;  // the search went on from the other end of the list
};

class Arrangement {
 public:
  explicit Arrangement(std::vector<std::string> names);

  const std::vector<std::string>& names() const { return lines_.names; }
  std::size_t size() const { return lines_.names.size(); }
  bool empty() const { return lines_.names.empty(); }
  std::size_t cursor() const { return cursor_; }
  // Whether the names differ from those at the start.
  bool changed() const { return lines_.names != initial_; }

  // Moves the cursor by rows, stopping at the first and the last line; a
  // selection follows it.
  void move_cursor(std::ptrdiff_t rows);
  void move_cursor_to(std::size_t row);

  // Starts a selection at the cursor, or ends the one there is.
  void toggle_selection();
  bool selecting() const { return anchor_.has_value(); }
  // The selection, or the cursor's line without one; none in an empty list.
  std::optional<LineSpan> marked() const;

  void toggle_tag();
  bool tagged(std::size_t line) const { return lines_.tags[line]; }
  std::size_t tag_count() const;
  // The lines that d, c, t and b act on, first to last: the tagged ones,
  // else the selection, else the cursor's line.
  std::vector<std::size_t> targets() const;
  // The cursor's line and those after it, count in all as far as they go.
  std::vector<std::size_t> lines_from_cursor(std::size_t count) const;

  // The marked lines that many rows down (up when negative), as far as the
  // list lets them go; false when they cannot move at all.
  bool move_marked(std::ptrdiff_t rows);
  void delete_lines(const std::vector<std::size_t>& rows);
  // A copy of the lines right below the last of them, in their order.
  void copy_lines(const std::vector<std::size_t>& rows);
  // The lines, in their order, to the top or to the end of the list.
  void move_to_top(const std::vector<std::size_t>& rows);
  void move_to_end(const std::vector<std::size_t>& rows);
  // The tagged lines, in list order, right below or above the cursor's
  // line, or where it stood when it is tagged itself; false with none
  // tagged.
  bool gather_tagged(Side side);
  void add_below(const std::string& name) { add_below(std::vector<std::string>{name}); }
  // The names below the cursor's line in one change; the cursor goes to
  // the last of them.
  void add_below(const std::vector<std::string>& names);
  // The name on the cursor's line becomes this one.
  void rename(const std::string& name);
  // The selection, or the whole list when nothing is selected, in the
  // natural order of their names; equal names keep their order.
  void sort_marked();
  // The cursor goes to the next line (the previous one when backwards),
  // round from the other end, whose name holds the text in any letter case.
  FindResult find(std::string_view text, bool backwards);

  bool undo();
  bool redo();

 private:
  struct Lines {
    std::vector<std::string> names;
    std::vector<bool> tags;
  };
  // One change: at line first, the lines before gave way to the lines after.
  struct Change {
    std::size_t first;
    Lines before;
    Lines after;
    std::size_t cursor_before;
    std::size_t cursor_after;
  };
  Lines slice(std::size_t first, std::size_t count) const;
  Lines picked(std::size_t first, std::size_t last, const std::vector<std::size_t>& rows,
               bool wanted) const;
  void apply(std::size_t first, std::size_t count, Lines after, std::size_t cursor_after);
  void splice(std::size_t first, std::size_t count, const Lines& lines);
  std::size_t last_row() const { return empty() ? 0 : size() - 1; }

  Lines lines_;
  std::vector<std::string> initial_;
  std::size_t cursor_ = 0;
  std::optional<std::size_t> anchor_;
  std::vector<Change> done_;
  std::vector<Change> undone_;
};

// Names as people order them: letter case folded, and a run of digits
// compared by its value, so that NOAA 9 comes before NOAA 15.
bool naturally_before(std::string_view a, std::string_view b);

}  // namespace ovrank
