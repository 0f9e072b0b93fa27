// The name list: DOS text, one satellite name per line. Lines are written
// with CR LF; on reading, CR LF or a bare LF ends a line, a lone CR is an
// ordinary character and a byte 0x1A ends the data. These rules are the
// program's own, never the C runtime's text mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/stream.h"

namespace ovrank {

constexpr int max_list_names = 198;
constexpr std::size_t max_name_length = 19;

// The longest line of a list: 19 characters, each a line feed that goes out
// as CR LF, and the line end.
constexpr std::size_t longest_list_line = 2 * max_name_length + 2;

// Appends the name and a line end to a list's text; a line feed inside the
// name goes out as CR LF too.
void append_list_line(std::string& text, std::string_view name);

// A name read from the list, at most 19 characters, held in place: a list
// of 198 names needs no memory per name.
class ListName {
 public:
  ListName() = default;
  // At most the first 19 characters of the text.
  explicit ListName(std::string_view text);

  const char* data() const { return chars_.data(); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {chars_.data(), length_}; }
  operator std::string_view() const { return view(); }
  bool operator==(const ListName& other) const { return view() == other.view(); }

 private:
  friend class NameListReader;
  // The name, then bytes of no meaning.
  std::array<char, max_name_length> chars_{};
  std::uint8_t length_ = 0;
};

// What a list line holding exactly this text reads back as, by the rules of
// NameListReader::read_name: a line of at most 18 characters loses the white
// space at its end (blanks and the bytes 0x09 to 0x0D), one of 19 or more
// keeps its first 19 untrimmed, and the name ends at its first zero byte. The
// text holds no line feed and no byte 0x1A, which would end the line or the
// list there.
ListName read_back(std::string_view line);

struct ListEntry {
  enum class Kind { name, end, failed } kind = Kind::end;
  ListName name;
  // Set for a line that did not fit (or had no line end): the caller warns.
  bool long_line = false;
  ErrorCode error = 0;  // the cause, when kind is failed
};

// Reads the list name by name. Once a byte 0x1A or the end of the data is
// met, nothing more is read.
class NameListReader {
 public:
  explicit NameListReader(InputStream& list) : list_(list) {}

  // What the first bytes say the text is, read before the first name. A
  // UTF-8 byte-order mark is passed over; UTF-16 text is no list.
  enum class Start { text, utf16 };
  Start read_start();

  // The next name: at most 19 characters, trailing white space of a line
  // that fits trimmed off, the rest of a long line discarded.
  ListEntry read_name();

 private:
  bool fill();
  std::size_t usable() const { return static_cast<std::size_t>(stop_ - list_.buffered()); }
  std::size_t take_line(char* line);
  bool take_carriage_return(char* line, std::size_t& count);
  void skip_rest_of_line();

  InputStream& list_;
  // Where the bytes read ahead end, or their first byte 0x1A.
  const std::uint8_t* stop_ = nullptr;
};

}  // namespace ovrank
