// The text typed at one of the arranger's prompts, with a cursor in it, as
// readline edits a line: characters go in at the cursor, and the text never
// grows past its limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrank {

class LineEditor {
 public:
  LineEditor() = default;
  // The text to start from, with the cursor after it.
  LineEditor(std::string text, std::size_t limit);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

  // False, changing nothing, when the text is full.
  bool insert(char c);
  // As many of the characters as there is room for; false when some had none.
  bool insert(std::string_view characters);
  void left();
  void right();
  void to_start() { cursor_ = 0; }
  void to_end() { cursor_ = text_.size(); }
  // The character before the cursor, or the one at it.
  void backspace();
  void delete_at_cursor();
  void clear();
  // The word before the cursor, and the blanks between it and the cursor.
  void delete_word();

 private:
  std::string text_;
  std::size_t limit_ = 0;
  std::size_t cursor_ = 0;
};

}  // namespace ovrank
