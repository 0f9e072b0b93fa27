/*
 * Holds an editable list of names with its cursor, an optional selection and two stacks of
 * changes. An editing method works out which run of lines gives way to which new lines and hands
 * both to apply, which stores the old run and lets splice alter the list. Undo and redo run a
 * stored change through splice again with the two runs swapped or as they were, and move it to the
 * other stack. Moving the cursor, selecting and searching leave no history.
 */
#include "arrange/arrangement.h"

#include <algorithm>
#include <utility>

namespace ovrank {

namespace {

// A to Z as a to z; every other byte as it is, compared as a number from 0
// to 255.
unsigned char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool same_letter(char a, char b) { return folded(a) == folded(b); }

bool folded_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return folded(x) < folded(y); });
}

bool holds(std::string_view name, std::string_view text) {
  return std::search(name.begin(), name.end(), text.begin(), text.end(), same_letter) != name.end();
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  // The sizes come first: this form of std::equal reads as many bytes from b as a has, and would
  // run past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

Arrangement::Arrangement(std::vector<std::string> names)
    : names_(std::move(names)), initial_(names_) {}

void Arrangement::move_cursor(std::ptrdiff_t rows) {
  // Signed, so that going up past the top gives a negative number rather than a huge one: row 2
  // and -20 rows make -18, which becomes row 0.
  const auto target = static_cast<std::ptrdiff_t>(cursor_) + rows;
  move_cursor_to(target < 0 ? 0 : static_cast<std::size_t>(target));
}

void Arrangement::move_cursor_to(std::size_t row) { cursor_ = std::min(row, last_row()); }

void Arrangement::toggle_selection() {
  if (anchor_ || names_.empty())
    anchor_.reset();
  else
    anchor_ = cursor_;
}

std::optional<LineSpan> Arrangement::marked() const {
  if (names_.empty()) return std::nullopt;
  if (!anchor_) return LineSpan{cursor_, cursor_};
  return LineSpan{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

bool Arrangement::move_marked(int direction) {
  const std::optional<LineSpan> span = marked();
  if (!span || (direction < 0 && span->first == 0) || (direction > 0 && span->last == last_row()))
    return false;
  // The run replaced is the marked lines plus the neighbour they pass. With A B C D and B to C
  // marked, moving up takes A B C and rotates it to B C A.
  const std::size_t first = direction < 0 ? span->first - 1 : span->first;
  const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(first);
  std::vector<std::string> moved(begin, begin + static_cast<std::ptrdiff_t>(span->size() + 1));
  if (direction < 0)
    std::rotate(moved.begin(), moved.begin() + 1, moved.end());
  else
    std::rotate(moved.begin(), moved.end() - 1, moved.end());
  const std::size_t cursor = direction < 0 ? cursor_ - 1 : cursor_ + 1;
  // apply ends the selection, so the anchor is kept here and put back one row on; the same lines
  // can then be moved again.
  const std::optional<std::size_t> anchor = anchor_;
  const std::size_t count = moved.size();
  apply(first, count, std::move(moved), cursor);
  if (anchor) anchor_ = direction < 0 ? *anchor - 1 : *anchor + 1;
  return true;
}

void Arrangement::delete_marked() {
  const std::optional<LineSpan> span = marked();
  if (!span) return;
  const std::size_t left = names_.size() - span->size();
  apply(span->first, span->size(), {}, left == 0 ? 0 : std::min(span->first, left - 1));
}

void Arrangement::copy_marked() {
  const std::optional<LineSpan> span = marked();
  if (!span) return;
  const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(span->first);
  std::vector<std::string> copies(begin, begin + static_cast<std::ptrdiff_t>(span->size()));
  apply(span->last + 1, 0, std::move(copies), span->last + 1);
}

void Arrangement::add_below(const std::string& name) {
  // An empty list has its cursor at 0 too, but cursor plus one would lie past its end.
  const std::size_t row = names_.empty() ? 0 : cursor_ + 1;
  apply(row, 0, {name}, row);
}

void Arrangement::rename(const std::string& name) {
  if (names_.empty() || names_[cursor_] == name) return;
  apply(cursor_, 1, {name}, cursor_);
}

void Arrangement::sort_marked() {
  if (names_.empty()) return;
  const LineSpan span = anchor_ ? *marked() : LineSpan{0, last_row()};
  const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(span.first);
  std::vector<std::string> sorted(begin, begin + static_cast<std::ptrdiff_t>(span.size()));
  std::stable_sort(sorted.begin(), sorted.end(), folded_less);
  apply(span.first, span.size(), std::move(sorted), cursor_);
}

bool Arrangement::find_next(std::string_view text) {
  if (text.empty()) return false;
  // The last step comes back to the cursor's own line, so a sole match there is still found: in
  // four lines from row 2 the order is 3, 0, 1, 2.
  for (std::size_t step = 1; step <= names_.size(); ++step) {
    const std::size_t row = (cursor_ + step) % names_.size();
    if (holds(names_[row], text)) {
      cursor_ = row;
      return true;
    }
  }
  return false;
}

bool Arrangement::undo() {
  if (done_.empty()) return false;
  Change change = std::move(done_.back());
  done_.pop_back();
  splice(change.first, change.after.size(), change.before);
  cursor_ = change.cursor_before;
  undone_.push_back(std::move(change));
  return true;
}

bool Arrangement::redo() {
  if (undone_.empty()) return false;
  Change change = std::move(undone_.back());
  undone_.pop_back();
  splice(change.first, change.before.size(), change.after);
  cursor_ = change.cursor_after;
  done_.push_back(std::move(change));
  return true;
}

// A change made by a key: it ends a selection, and whatever was undone
// can no longer be redone. One that leaves the names as they were, such as
// two equal names that change places, is none: undo would seem to do nothing.
void Arrangement::apply(std::size_t first, std::size_t count, std::vector<std::string> after,
                        std::size_t cursor_after) {
  const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(first);
  if (std::equal(begin, begin + static_cast<std::ptrdiff_t>(count), after.begin(), after.end())) {
    cursor_ = cursor_after;
    anchor_.reset();
    return;
  }
  // The old lines and the old cursor must be stored before splice and the next assignment
  // overwrite them.
  Change change{first, std::vector<std::string>(begin, begin + static_cast<std::ptrdiff_t>(count)),
                std::move(after), cursor_, cursor_after};
  splice(first, count, change.after);
  cursor_ = cursor_after;
  done_.push_back(std::move(change));
  undone_.clear();
}

void Arrangement::splice(std::size_t first, std::size_t count,
                         const std::vector<std::string>& lines) {
  const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(first);
  names_.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
  // The erase made begin invalid, so the position is worked out afresh.
  names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(first), lines.begin(), lines.end());
  anchor_.reset();
}

}  // namespace ovrank
