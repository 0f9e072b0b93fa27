// The list being arranged: its lines, the cursor, a selection, and every
// change since the start, so that each can be undone and redone. A line
// is a name kept as its bytes.
//
// Every change replaces a run of neighbouring lines with other lines, so
// the history keeps only those runs, before and after: a long history of
// small moves stays small.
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

class Arrangement {
 public:
  explicit Arrangement(std::vector<std::string> names);

  const std::vector<std::string>& names() const { return names_; }
  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  std::size_t cursor() const { return cursor_; }
  // Whether the names differ from those at the start.
  bool changed() const { return names_ != initial_; }

  // Moves the cursor by rows, stopping at the first and the last line; a
  // selection follows it.
  void move_cursor(std::ptrdiff_t rows);
  void move_cursor_to(std::size_t row);

  // Starts a selection at the cursor, or ends the one there is.
  void toggle_selection();
  bool selecting() const { return anchor_.has_value(); }
  // The selection, or the cursor's line without one; none in an empty list.
  std::optional<LineSpan> marked() const;

  // The marked lines one row up or down; false at the top or the bottom.
  bool move_marked(int direction);
  void delete_marked();
  // A copy of the marked lines right below them.
  void copy_marked();
  void add_below(const std::string& name);
  // The name on the cursor's line becomes this one.
  void rename(const std::string& name);
  // The marked lines, or all of them when nothing is selected, in the order
  // of their names, A to Z taken as a to z; equal names keep their order.
  void sort_marked();
  // The cursor goes to the next line, after it and round from the top,
  // whose name holds the text in any letter case; false when none does.
  bool find_next(std::string_view text);

  bool undo();
  bool redo();

 private:
  // One change: at line first, the lines before gave way to the lines after.
  struct Change {
    std::size_t first;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::size_t cursor_before;
    std::size_t cursor_after;
  };
  void apply(std::size_t first, std::size_t count, std::vector<std::string> after,
             std::size_t cursor_after);
  void splice(std::size_t first, std::size_t count, const std::vector<std::string>& lines);
  std::size_t last_row() const { return names_.empty() ? 0 : names_.size() - 1; }

  std::vector<std::string> names_;
  std::vector<std::string> initial_;
  std::size_t cursor_ = 0;
  std::optional<std::size_t> anchor_;
  std::vector<Change> done_;
  std::vector<Change> undone_;
};

// Whether two names are the same, with A to Z taken as a to z.
bool same_name(std::string_view a, std::string_view b);

}  // namespace ovrank
