/*
 * Holds a list of names and edits it by swapping one run of neighbouring lines for another. Each
 * editing method works out the run, the lines that replace it and the cursor's new row, then hands
 * them to apply, which records the change and lets splice carry it out; undo and redo call splice
 * directly. Names and tags are two vectors that must stay equally long, and the cursor stays on a
 * real row, or on 0 when the list is empty. Methods that take rows need them ascending, without
 * repeats and inside the list, as targets and lines_from_cursor return them.
 */
#include "arrange/arrangement.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ovrank {

namespace {

// A to Z as a to z; every other byte as it is, compared as a number from 0
// to 255.
unsigned char folded(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and sort before the letters; as
  // unsigned they sort after.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool same_letter(char a, char b) { return folded(a) == folded(b); }

bool holds(std::string_view name, std::string_view text) {
  return std::search(name.begin(), name.end(), text.begin(), text.end(), same_letter) != name.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at the start of text, without its leading zeros; the
// run's whole length goes to length.
std::string_view digit_run(std::string_view text, std::size_t& length) {
  length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  // The last digit stays even when it is a zero: "000" gives "0", and "007" gives "7" with length
  // 3.
  std::size_t zeros = 0;
  while (zeros + 1 < length && text[zeros] == '0') ++zeros;
  return text.substr(zeros, length - zeros);
}

// Two runs of digits by their value: the longer is the larger.
int compare_numbers(std::string_view a, std::string_view b) {
  // This holds only because digit_run took the leading zeros off. Nothing is turned into an
  // integer, so a run of any length compares without overflow: "9" is before "15" by length, "15"
  // before "19" by its bytes.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

bool naturally_before(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (is_digit(a[0]) && is_digit(b[0])) {
      std::size_t a_length = 0;
      std::size_t b_length = 0;
      const int order = compare_numbers(digit_run(a, a_length), digit_run(b, b_length));
      // Equal values are skipped by their whole runs, zeros included, so "A 07" and "A 7" come out
      // as neither before the other.
      if (order != 0) return order < 0;
      a.remove_prefix(a_length);
      b.remove_prefix(b_length);
      continue;
    }
    // A digit against a non-digit is also decided here, by byte value.
    if (folded(a[0]) != folded(b[0])) return folded(a[0]) < folded(b[0]);
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  // With all else equal the shorter rest goes first; two names used up together give false, as a
  // sort's comparison needs.
  return a.empty() && !b.empty();
}

// Members are set in the order they are declared, so lines_ already owns the names when initial_
// copies them; the parameter has been moved from by then.
Arrangement::Arrangement(std::vector<std::string> names)
    : lines_{std::move(names), {}}, initial_(lines_.names) {
  lines_.tags.assign(lines_.names.size(), false);
}

void Arrangement::move_cursor(std::ptrdiff_t rows) {
  const auto target = static_cast<std::ptrdiff_t>(cursor_) + rows;
  // A negative target must become 0 before the cast, or it would turn into a huge row and land on
  // the last line.
  move_cursor_to(target < 0 ? 0 : static_cast<std::size_t>(target));
}

void Arrangement::move_cursor_to(std::size_t row) { cursor_ = std::min(row, last_row()); }

void Arrangement::toggle_selection() {
  if (anchor_ || empty())
    anchor_.reset();
  else
    anchor_ = cursor_;
}

std::optional<LineSpan> Arrangement::marked() const {
  if (empty()) return std::nullopt;
  if (!anchor_) return LineSpan{cursor_, cursor_};
  // The cursor may have moved to either side of the anchor, so the ends are put in order here.
  return LineSpan{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

void Arrangement::toggle_tag() {
  if (!empty()) lines_.tags[cursor_] = !lines_.tags[cursor_];
}

std::size_t Arrangement::tag_count() const {
  return static_cast<std::size_t>(std::count(lines_.tags.begin(), lines_.tags.end(), true));
}

std::vector<std::size_t> Arrangement::targets() const {
  std::vector<std::size_t> rows;
  for (std::size_t line = 0; line < size(); ++line)
    if (lines_.tags[line]) rows.push_back(line);
  // Tags win over a selection. Past this line the list is not empty, so marked() has a value.
  if (!rows.empty() || empty()) return rows;
  const LineSpan span = *marked();
  rows.resize(span.size());
  std::iota(rows.begin(), rows.end(), span.first);
  return rows;
}

std::vector<std::size_t> Arrangement::lines_from_cursor(std::size_t count) const {
  // The inner min keeps the unsigned subtraction from going below zero. With 10 lines and the
  // cursor on 8, a count of 5 gives rows 8 and 9.
  std::vector<std::size_t> rows(std::min(count, size() - std::min(size(), cursor_)));
  std::iota(rows.begin(), rows.end(), cursor_);
  return rows;
}

bool Arrangement::move_marked(std::ptrdiff_t rows) {
  const std::optional<LineSpan> span = marked();
  if (!span) return false;
  const auto up_room = static_cast<std::ptrdiff_t>(span->first);
  const auto down_room = static_cast<std::ptrdiff_t>(last_row() - span->last);
  // With 10 lines, 7 and 8 marked and rows 5, there is room for 1, so by is 1. The run is then 7,
  // 8, 9, turned by 2 into 9, 7, 8. For by -1 the run is 6, 7, 8, turned by 1 into 7, 8, 6.
  const std::ptrdiff_t by = std::clamp(rows, -up_room, down_room);
  if (by == 0) return false;
  // The lines passed over and the marked ones, turned round.
  const std::size_t first = by < 0 ? span->first - static_cast<std::size_t>(-by) : span->first;
  const std::size_t count = span->size() + static_cast<std::size_t>(by < 0 ? -by : by);
  Lines moved = slice(first, count);
  const std::size_t turn = by < 0 ? static_cast<std::size_t>(-by) : span->size();
  std::rotate(moved.names.begin(), moved.names.begin() + static_cast<std::ptrdiff_t>(turn),
              moved.names.end());
  std::rotate(moved.tags.begin(), moved.tags.begin() + static_cast<std::ptrdiff_t>(turn),
              moved.tags.end());
  // apply ends the selection through splice, so the anchor is kept here and put back shifted; the
  // same lines stay selected for the next move.
  const std::optional<std::size_t> anchor = anchor_;
  apply(first, count, std::move(moved),
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cursor_) + by));
  if (anchor) anchor_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*anchor) + by);
  return true;
}

void Arrangement::delete_lines(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  const std::size_t first = rows.front();
  const std::size_t left = size() - rows.size();
  apply(first, rows.back() - first + 1, picked(first, rows.back(), rows, false),
        left == 0 ? 0 : std::min(first, left - 1));
}

// The lines that were tagged lose their tags with the change.
void Arrangement::copy_lines(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  const std::size_t count = rows.back() - rows.front() + 1;
  Lines after = slice(rows.front(), count);
  const Lines copies = picked(rows.front(), rows.back(), rows, true);
  after.names.insert(after.names.end(), copies.names.begin(), copies.names.end());
  after.tags.assign(after.names.size(), false);
  // For rows 1 and 3 the run 1, 2, 3 becomes 1, 2, 3, 1, 3, and the cursor goes to row 4, the
  // first copy.
  apply(rows.front(), count, std::move(after), rows.back() + 1);
}

void Arrangement::move_to_top(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  // The run ends at the last chosen row, as nothing below it moves: rows 2 and 4 turn 0 to 4 into
  // 2, 4, 0, 1, 3.
  Lines after = picked(0, rows.back(), rows, true);
  const Lines others = picked(0, rows.back(), rows, false);
  after.names.insert(after.names.end(), others.names.begin(), others.names.end());
  after.tags.assign(after.names.size(), false);
  apply(0, rows.back() + 1, std::move(after), 0);
}

void Arrangement::move_to_end(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  Lines after = picked(rows.front(), last_row(), rows, false);
  const Lines moved = picked(rows.front(), last_row(), rows, true);
  after.names.insert(after.names.end(), moved.names.begin(), moved.names.end());
  after.tags.assign(after.names.size(), false);
  // The cursor goes to the first moved line: with 6 lines and rows 1 and 3, the list ends as 0, 2,
  // 4, 5, 1, 3 and the cursor is on row 4.
  apply(rows.front(), size() - rows.front(), std::move(after), size() - rows.size());
}

// The untagged lines keep their order around the gathered ones; the cursor
// goes to the first of those.
bool Arrangement::gather_tagged(Side side) {
  std::vector<std::size_t> rows;
  for (std::size_t line = 0; line < size(); ++line)
    if (lines_.tags[line]) rows.push_back(line);
  if (rows.empty()) return false;
  // The run is stretched to take in the cursor's line, since the gathered lines are inserted next
  // to it.
  const std::size_t first = std::min(rows.front(), cursor_);
  const std::size_t last = std::max(rows.back(), cursor_);
  const Lines moved = picked(first, last, rows, true);
  Lines after = picked(first, last, rows, false);
  // Where the cursor's line stands among the untagged lines of the run.
  std::size_t at = 0;
  for (std::size_t line = first; line < cursor_; ++line) at += lines_.tags[line] ? 0 : 1;
  // Going below means stepping past the cursor's own line, unless it is tagged and so already
  // taken out. With the cursor on 2, tags on 0 and 4 and Side::below, at goes from 1 to 2 and the
  // run becomes 1, 2, 0, 4, 3.
  if (!lines_.tags[cursor_] && side == Side::below) ++at;
  const auto gap = static_cast<std::ptrdiff_t>(at);
  after.names.insert(after.names.begin() + gap, moved.names.begin(), moved.names.end());
  after.tags.assign(after.names.size(), false);
  apply(first, last - first + 1, std::move(after), first + at);
  return true;
}

void Arrangement::add_below(const std::vector<std::string>& names) {
  if (names.empty()) return;
  // After the last line this row equals size(), and the insertion appends.
  const std::size_t row = empty() ? 0 : cursor_ + 1;
  apply(row, 0, Lines{names, std::vector<bool>(names.size(), false)}, row + names.size() - 1);
}

void Arrangement::rename(const std::string& name) {
  // An unchanged name returns before apply, which would end the selection.
  if (empty() || lines_.names[cursor_] == name) return;
  apply(cursor_, 1, Lines{{name}, {lines_.tags[cursor_]}}, cursor_);
}

void Arrangement::sort_marked() {
  if (empty()) return;
  // The anchor is tested itself because marked() falls back to the cursor's line, which would
  // leave nothing to sort.
  const LineSpan span = anchor_ ? *marked() : LineSpan{0, last_row()};
  const Lines before = slice(span.first, span.size());
  // Row numbers are sorted instead of names, so that each tag can follow its name. The cursor
  // keeps its row, whatever name lands there.
  std::vector<std::size_t> order(span.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return naturally_before(before.names[a], before.names[b]);
  });
  Lines sorted;
  for (const std::size_t i : order) {
    sorted.names.push_back(before.names[i]);
    sorted.tags.push_back(before.tags[i]);
  }
  apply(span.first, span.size(), std::move(sorted), cursor_);
}

FindResult Arrangement::find(std::string_view text, bool backwards) {
  if (text.empty() || empty()) return {};
  for (std::size_t step = 1; step <= size(); ++step) {
    // Adding size() first keeps the backward step from going below zero: with 5 lines and the
    // cursor on 1 it visits 0, 4, 3, 2, 1. The cursor's own line comes last either way, and a hit
    // there counts as wrapped.
    const std::size_t row =
        backwards ? (cursor_ + size() - step % size()) % size() : (cursor_ + step) % size();
    if (!holds(lines_.names[row], text)) continue;
    const bool wrapped = backwards ? row >= cursor_ : row <= cursor_;
    cursor_ = row;
    return {true, wrapped};
  }
  return {};
}

bool Arrangement::undo() {
  if (done_.empty()) return false;
  Change change = std::move(done_.back());
  done_.pop_back();
  // The list has the same names as right after this change, so the after lines still stand at
  // first. Tags set on them since are overwritten by the recorded ones.
  splice(change.first, change.after.names.size(), change.before);
  cursor_ = change.cursor_before;
  undone_.push_back(std::move(change));
  return true;
}

bool Arrangement::redo() {
  if (undone_.empty()) return false;
  Change change = std::move(undone_.back());
  undone_.pop_back();
  // The mirror of undo: the before lines are in place and give way to the after lines.
  splice(change.first, change.before.names.size(), change.after);
  cursor_ = change.cursor_after;
  done_.push_back(std::move(change));
  return true;
}

Arrangement::Lines Arrangement::slice(std::size_t first, std::size_t count) const {
  const auto begin = static_cast<std::ptrdiff_t>(first);
  const auto end = static_cast<std::ptrdiff_t>(first + count);
  return Lines{{lines_.names.begin() + begin, lines_.names.begin() + end},
               {lines_.tags.begin() + begin, lines_.tags.begin() + end}};
}

// The lines from first to last that are among rows (wanted), or those that
// are not; rows are in order.
Arrangement::Lines Arrangement::picked(std::size_t first, std::size_t last,
                                       const std::vector<std::size_t>& rows, bool wanted) const {
  Lines out;
  for (std::size_t line = first; line <= last; ++line) {
    if (std::binary_search(rows.begin(), rows.end(), line) != wanted) continue;
    out.names.push_back(lines_.names[line]);
    out.tags.push_back(lines_.tags[line]);
  }
  return out;
}

// A change made by a key: it ends a selection, and whatever was undone
// can no longer be redone. One that leaves the names as they were, such as
// two equal names that change places, is none: undo would seem to do nothing.
// Its tags are taken all the same.
void Arrangement::apply(std::size_t first, std::size_t count, Lines after,
                        std::size_t cursor_after) {
  // The old lines and the old cursor must be captured before splice overwrites them.
  Change change{first, slice(first, count), std::move(after), cursor_, cursor_after};
  const bool same = change.before.names == change.after.names;
  splice(first, count, change.after);
  cursor_ = cursor_after;
  // Equal names mean an equal number of lines, so the rows in the recorded changes still fit, and
  // what was undone can still be redone.
  if (same) return;
  done_.push_back(std::move(change));
  undone_.clear();
}

void Arrangement::splice(std::size_t first, std::size_t count, const Lines& lines) {
  const auto begin = static_cast<std::ptrdiff_t>(first);
  const auto end = static_cast<std::ptrdiff_t>(first + count);
  lines_.names.erase(lines_.names.begin() + begin, lines_.names.begin() + end);
  // The position is worked out again from begin(), because erase and insert invalidate iterators.
  lines_.names.insert(lines_.names.begin() + begin, lines.names.begin(), lines.names.end());
  lines_.tags.erase(lines_.tags.begin() + begin, lines_.tags.begin() + end);
  lines_.tags.insert(lines_.tags.begin() + begin, lines.tags.begin(), lines.tags.end());
  // The anchor is a row number and could now point at another line or past the end, so undo and
  // redo end a selection too. The cursor is left for the caller to set.
  anchor_.reset();
}

}  // namespace ovrank
