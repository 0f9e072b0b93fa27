#include "files/name_list.h"

#include <algorithm>
#include <cstring>

namespace ovrank {

namespace {

constexpr std::uint8_t ctrl_z = 0x1A;

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where count bytes hold a byte, or count.
std::size_t position_of(std::uint8_t byte, const std::uint8_t* data, std::size_t count) {
  const void* found = std::memchr(data, byte, count);
  return found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data) : count;
}

// The characters of a line that ended, without the line end and the white
// space before it; the line feed at its end is white space too.
std::size_t trimmed_length(const char* line, std::size_t count) {
  std::size_t end = count;
  while (end > 0 && is_white_space(line[end - 1])) --end;
  return end;
}

ListEntry failed_entry(const InputStream& list) {
  ListEntry entry;
  entry.kind = ListEntry::Kind::failed;
  entry.error = list.error_code();
  return entry;
}

}  // namespace

ListName::ListName(std::string_view text) {
  length_ = static_cast<std::uint8_t>(std::min(text.size(), max_name_length));
  std::memcpy(chars_.data(), text.data(), length_);
}

ListName read_back(std::string_view line) {
  std::size_t length = std::min(line.size(), max_name_length);
  if (line.size() < max_name_length) length = trimmed_length(line.data(), line.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  return ListName(line.substr(0, position_of(0, bytes, length)));
}

void append_list_line(std::string& text, std::string_view name) {
  for (std::size_t end; (end = name.find('\n')) != std::string_view::npos; name.remove_prefix(end + 1))
    text.append(name.substr(0, end)).append("\r\n");
  text.append(name).append("\r\n");
}

// Reads ahead when nothing is left. False at the end of the data: a byte
// 0x1A, the end of the file or a failed read, after which nothing more is
// read (the byte 0x1A is never taken, and the stream reads nothing after
// its end or a failure). The bytes read ahead are searched for a byte 0x1A
// once.
bool NameListReader::fill() {
  if (list_.buffered_size() == 0) {
    if (!list_.fill()) return false;
    stop_ = list_.buffered() + position_of(ctrl_z, list_.buffered(), list_.buffered_size());
  }
  return list_.buffered() != stop_;
}

// A carriage return that was the last byte read ahead: with a line feed
// after it, the two are one line end. True when the line has ended.
bool NameListReader::take_carriage_return(char* line, std::size_t& count) {
  if (fill() && list_.buffered()[0] == '\n') {
    list_.consume(1);
    line[count++] = '\n';
    return true;
  }
  line[count++] = '\r';
  return false;
}

// Up to 19 characters, up to and including a line end (CR LF or LF, taken
// as one LF).
std::size_t NameListReader::take_line(char* line) {
  std::size_t count = 0;
  while (count < max_name_length && fill()) {
    const std::uint8_t* data = list_.buffered();
    const std::size_t available = usable();
    const std::size_t end = position_of('\n', data, available);
    if (end < available) {
      // A line end, with the CR before it when there is one.
      const std::size_t chars = end > 0 && data[end - 1] == '\r' ? end - 1 : end;
      if (count + chars < max_name_length) {
        std::memcpy(line + count, data, chars);
        count += chars;
        line[count++] = '\n';
        list_.consume(end + 1);
        break;
      }
    }
    // No line end among the characters that fit.
    const std::size_t taken = std::min(available, max_name_length - count);
    std::memcpy(line + count, data, taken);
    count += taken;
    list_.consume(taken);
    if (data[taken - 1] != '\r' || list_.buffered_size() > 0) continue;
    --count;
    if (take_carriage_return(line, count)) break;
  }
  return count;
}

// Through the next line feed, or to the end of the data.
void NameListReader::skip_rest_of_line() {
  while (fill()) {
    const std::size_t count = usable();
    const std::size_t end = position_of('\n', list_.buffered(), count);
    list_.consume(std::min(end + 1, count));
    if (end < count) return;
  }
}

// A mark may come in pieces, one read at a time: the first three bytes are
// read ahead whole, where the list has them.
NameListReader::Start NameListReader::read_start() {
  list_.fill_to(3);
  stop_ = list_.buffered() + position_of(ctrl_z, list_.buffered(), list_.buffered_size());
  const std::uint8_t* data = list_.buffered();
  const std::size_t count = usable();
  const bool utf16 = count >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) ||
                                    (data[0] == 0xFE && data[1] == 0xFF));
  if (utf16) return Start::utf16;
  if (count >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) list_.consume(3);
  return Start::text;
}

ListEntry NameListReader::read_name() {
  ListEntry entry;
  char* line = entry.name.chars_.data();
  const std::size_t count = take_line(line);
  if (list_.error()) return failed_entry(list_);
  if (count == 0) return entry;
  entry.kind = ListEntry::Kind::name;
  std::size_t length = count;
  if (line[count - 1] == '\n') {
    length = trimmed_length(line, count);
  } else {
    entry.long_line = true;
    skip_rest_of_line();
    if (list_.error()) return failed_entry(list_);
  }
  // A zero byte ends the name, though not the line.
  length = position_of(0, reinterpret_cast<const std::uint8_t*>(line), length);
  entry.name.length_ = static_cast<std::uint8_t>(length);
  return entry;
}

}  // namespace ovrank
