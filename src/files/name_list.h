// The name list: DOS text, one satellite name per line. Lines are written
// with CR LF; on reading, CR LF or a bare LF ends a line, a lone CR is an
// ordinary character and a byte 0x1A ends the data. These rules are the
// program's own, never the C runtime's text mode.
#pragma once

#include <cstddef>
#include <string>

#include "host/stream.h"

namespace ovrank {

constexpr int max_list_names = 198;
constexpr std::size_t max_name_length = 19;

// Writes the name and a line end; a line feed inside the name goes out as
// CR LF too.
void write_name(OutputStream& list, const std::string& name);

struct ListEntry {
  enum class Kind { name, end, failed } kind = Kind::end;
  std::string name;
  // Set for a line that did not fit (or had no line end): the caller warns.
  bool long_line = false;
  ErrorCode error = 0;  // the cause, when kind is failed
};

// Reads the list name by name. Once a byte 0x1A or the end of the data is
// met, nothing more is read.
class NameListReader {
 public:
  explicit NameListReader(InputStream& list) : list_(list) {}

  // The next name: at most 19 characters, trailing white space of a line
  // that fits trimmed off, the rest of a long line discarded.
  ListEntry read_name();

 private:
  int get();
  std::size_t read_line(char* buffer);

  InputStream& list_;
  bool ended_ = false;
};

}  // namespace ovrank
