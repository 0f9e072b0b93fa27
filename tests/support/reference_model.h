// What an export and an update must produce, worked out here from the rules
// of the file formats alone. It shares no code with the program, so that no
// test judges the program by its own rewrite: a plain scan of the old slots
// for each name, in order.
//
// The update takes the names as the list reader must return them: at most
// 19 characters each, without a zero byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovrank::model {

constexpr std::size_t slots = 198;
constexpr std::size_t name_field_size = 20;

// The database holds a 5-byte header and 200 records of R bytes (the two
// records of the prefix area, then the slots); a few bytes may trail.
inline std::size_t record_length(const std::string& database) {
  return (database.size() - 5) / 200;
}

// A to Z taken as a to z, and nothing else.
inline std::string folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The name a slot bears: its name field up to the first zero byte, at most
// 20 bytes.
inline std::string stored_name(const char* field) {
  std::size_t n = 0;
  while (n < name_field_size && field[n] != 0) ++n;
  return std::string(field, n);
}

// What the export's line for a name field reads back as: its first 19
// characters when it has that many (a long line, kept whole), else the name
// without the white space at its end; nothing for a name that a line feed or
// a byte 0x1A would break up.
inline std::optional<std::string> listed_name(const char* field) {
  std::string name = stored_name(field).substr(0, 19);
  if (name.find_first_of("\n\x1A") != std::string::npos) return std::nullopt;
  if (name.size() < 19) name.erase(name.find_last_not_of(" \t\n\v\f\r") + 1);
  return name;
}

// The names a list holds, as the list reader must return them, and the
// lines it must warn about as long: a line ends at a line feed (a carriage
// return right before it goes with it), a byte 0x1A ends the data, a
// UTF-8 byte-order mark at the start is no part of it; a line of at most 18
// characters loses the white space at its end, a longer one, and a last one
// without a line end, keeps its first 19 characters as they are and is
// long; a zero byte ends the name; only the first 198 lines count.
struct ListRead {
  std::vector<std::string> names;
  std::vector<std::string> long_lines;  // as the warnings show them
};

inline ListRead read_list(std::string bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  bytes = bytes.substr(0, bytes.find('\x1A'));
  ListRead read;
  std::size_t start = 0;
  while (start < bytes.size() && read.names.size() < slots) {
    const std::size_t feed = bytes.find('\n', start);
    const bool ended = feed != std::string::npos;
    std::string line = bytes.substr(start, (ended ? feed : bytes.size()) - start);
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    start = ended ? feed + 1 : bytes.size();
    const bool long_line = !ended || line.size() >= 19;
    if (long_line)
      line = line.substr(0, 19);
    else
      line.erase(line.find_last_not_of(" \t\n\v\f\r") + 1);
    read.names.push_back(line.substr(0, line.find('\0')));
    if (long_line) read.long_lines.push_back(read.names.back());
  }
  return read;
}

// A list name against the name a slot bears.
inline bool same_name(const std::string& name, const char* field) {
  return folded(stored_name(field)) == folded(name);
}

// A list name against what the slot's exported line reads back as.
inline bool same_listed_name(const std::string& name, const char* field) {
  const std::optional<std::string> listed = listed_name(field);
  return listed && folded(*listed) == folded(name);
}

// The record every made-up slot starts from: zeros, the real 0.01 at offset
// 76 and the integer 32767 at offset 132, as far as they fit into R bytes.
inline std::string blank_record(std::size_t r) {
  std::string blank(r, '\0');
  const std::string real("\x7B\x14\xAE\x47\xE1\x7A\x84\x3F", 8);
  const std::string integer("\xFF\x7F", 2);
  for (std::size_t i = 0; i < real.size() && 76 + i < r; ++i) blank[76 + i] = real[i];
  for (std::size_t i = 0; i < integer.size() && 132 + i < r; ++i) blank[132 + i] = integer[i];
  return blank;
}

// The list an export writes: every occupied slot's name, cut at 19
// characters, with CR LF.
inline std::string exported_list(const std::string& database) {
  const std::size_t r = record_length(database);
  std::string list;
  for (std::size_t k = 0; k < slots; ++k) {
    const std::string name = stored_name(database.data() + 5 + (2 + k) * r).substr(0, 19);
    if (name.empty()) continue;
    for (char c : name) list += c == '\n' ? std::string("\r\n") : std::string(1, c);
    list += "\r\n";
  }
  return list;
}

// The slot a list name takes: the first whose name equals it, else the first
// whose exported line reads back as it; `slots` for none.
inline std::size_t slot_for(const std::string& name, const std::string& area, std::size_t r) {
  for (std::size_t k = 0; k < slots; ++k)
    if (same_name(name, area.data() + k * r)) return k;
  for (std::size_t k = 0; k < slots; ++k)
    if (same_listed_name(name, area.data() + k * r)) return k;
  return slots;
}

// The report's lines from "Copied" on, before the closing line: the counts,
// then every old slot's name that no line took or that several took.
inline std::string report_of(int copied, int dummies, const std::string& area, std::size_t r,
                             const std::vector<int>& uses) {
  std::string report = "Copied " + std::to_string(copied) + " satellites from old OV.ORB.\n";
  if (dummies) report += "Created " + std::to_string(dummies) + " dummy satellites with new names.\n";
  for (std::size_t k = 0; k < slots; ++k) {
    const std::string name = stored_name(area.data() + k * r);
    if (name.empty()) continue;
    if (uses[k] == 0) report += "Deleted satellite " + name + ".\n";
    if (uses[k] == 2) report += "Duplicated satellite " + name + ".\n";
    if (uses[k] > 2)
      report += "Duplicated satellite " + name + " " + std::to_string(uses[k] - 1) + " times.\n";
  }
  return report;
}

struct Update {
  std::string database;  // the new OV.ORB
  std::string report;    // from "Copied" to "OV.ORB has been updated." and its line end
};

// Per name, in list order and for at most 198 names: the slot it takes,
// renamed to the list's spelling with zeros after it and, from its second
// use on, its slot flag (the byte after the name field) cleared; else a
// dummy, the blank record under the name and one zero byte, the rest of its
// name field left from longer dummy names before it. Then empty slots, the
// blank record with a zero first byte, up to 198.
inline Update updated(const std::string& old_database, const std::vector<std::string>& names) {
  const std::size_t r = record_length(old_database);
  const std::size_t prefix = 5 + 2 * r;
  std::string area = old_database.substr(prefix, slots * r);
  std::string blank = blank_record(r);
  std::vector<int> uses(slots, 0);
  int copied = 0, dummies = 0;
  Update result;
  result.database = old_database.substr(0, prefix);
  std::size_t lines = 0;
  for (; lines < names.size() && lines < slots; ++lines) {
    const std::string& name = names[lines];
    const std::size_t k = slot_for(name, area, r);
    if (k == slots) {
      blank.replace(0, name.size() + 1, name + '\0');
      result.database += blank;
      ++dummies;
      continue;
    }
    area.replace(k * r, name_field_size, name + std::string(name_field_size - name.size(), '\0'));
    if (uses[k] > 0 && r > name_field_size) area[k * r + name_field_size] = '\0';
    ++uses[k];
    ++copied;
    result.database += area.substr(k * r, r);
  }
  blank[0] = '\0';
  for (; lines < slots; ++lines) result.database += blank;
  result.report = report_of(copied, dummies, area, r, uses) + "\nOV.ORB has been updated.\n";
  return result;
}

}  // namespace ovrank::model
