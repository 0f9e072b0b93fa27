#include "files/name_list.h"

#include <algorithm>
#include <array>

namespace ovrank {

namespace {

constexpr int ctrl_z = 0x1A;
constexpr std::size_t line_capacity = 20;

bool is_white_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string up_to_zero(const std::array<char, line_capacity>& buffer) {
  return std::string(buffer.data(), std::find(buffer.begin(), buffer.end(), 0));
}

// The line end is searched among every character the read returned, past a
// zero byte too, so that a zero byte never makes the next line disappear.
bool holds_line_end(const std::array<char, line_capacity>& buffer, std::size_t count) {
  return std::find(buffer.begin(), buffer.begin() + count, '\n') != buffer.begin() + count;
}

void trim_from_line_end(std::array<char, line_capacity>& buffer, std::size_t count) {
  std::size_t i = static_cast<std::size_t>(
      std::find(buffer.begin(), buffer.begin() + count, '\n') - buffer.begin());
  while (is_white_space(buffer[i])) {
    buffer[i] = 0;
    if (i == 0) break;
    --i;
  }
}

ListEntry failed_entry(const InputStream& list) {
  ListEntry entry;
  entry.kind = ListEntry::Kind::failed;
  entry.error = list.error_code();
  return entry;
}

}  // namespace

void write_name(OutputStream& list, const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '\n') text += '\r';
    text += c;
  }
  text += "\r\n";
  list.write_text(text);
}

int NameListReader::get() {
  if (ended_) return -1;
  int c = list_.get_byte();
  if (c == '\r' && list_.peek_byte() == '\n') c = list_.get_byte();
  if (c == -1 || c == ctrl_z || list_.error()) {
    ended_ = true;
    return -1;
  }
  return c;
}

std::size_t NameListReader::read_line(char* buffer) {
  std::size_t count = 0;
  while (count + 1 < line_capacity) {
    const int c = get();
    if (c == -1) break;
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[count] = 0;
  return count;
}

ListEntry NameListReader::read_name() {
  std::array<char, line_capacity> buffer{};
  const std::size_t count = read_line(buffer.data());
  if (list_.error()) return failed_entry(list_);
  ListEntry entry;
  if (count == 0) return entry;
  entry.kind = ListEntry::Kind::name;
  if (holds_line_end(buffer, count)) {
    trim_from_line_end(buffer, count);
  } else {
    entry.long_line = true;
    std::array<char, line_capacity> rest{};
    std::size_t got;
    do {
      got = read_line(rest.data());
    } while (got > 0 && !holds_line_end(rest, got));
    if (list_.error()) return failed_entry(list_);
  }
  entry.name = up_to_zero(buffer);
  return entry;
}

}  // namespace ovrank
