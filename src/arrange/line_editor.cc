/*
 * Edits one line of text at a cursor that stays between 0 and the text's length, because whatever
 * adds or removes text before it moves it along.
 */
#include "arrange/line_editor.h"

#include <algorithm>
#include <utility>

namespace ovrank {

LineEditor::LineEditor(std::string text, std::size_t limit)
    : text_(std::move(text)), limit_(limit), cursor_(text_.size()) {}

bool LineEditor::insert(char c) {
  if (text_.size() >= limit_) return false;
  text_.insert(cursor_, 1, c);
  ++cursor_;
  return true;
}

bool LineEditor::insert(std::string_view characters) {
  // With a limit of 19 and 17 characters there is room for 2; a starting text longer than the
  // limit gives 0, not a subtraction that wraps.
  const std::size_t room = limit_ - std::min(limit_, text_.size());
  const std::string_view taken = characters.substr(0, room);
  text_.insert(cursor_, taken);
  cursor_ += taken.size();
  return taken.size() == characters.size();
}

void LineEditor::left() {
  if (cursor_ > 0) --cursor_;
}

void LineEditor::right() {
  if (cursor_ < text_.size()) ++cursor_;
}

void LineEditor::backspace() {
  if (cursor_ == 0) return;
  text_.erase(--cursor_, 1);
}

void LineEditor::delete_at_cursor() {
  if (cursor_ < text_.size()) text_.erase(cursor_, 1);
}

void LineEditor::clear() {
  text_.clear();
  cursor_ = 0;
}

void LineEditor::delete_word() {
  // From the end of "ABC 7  " start goes back over the blanks from 7 to 5, then over the word to
  // 4, and "ABC " is left.
  std::size_t start = cursor_;
  while (start > 0 && text_[start - 1] == ' ') --start;
  while (start > 0 && text_[start - 1] != ' ') --start;
  text_.erase(start, cursor_ - start);
  cursor_ = start;
}

}  // namespace ovrank
