// What a rebuilt database must hold, worked out here from the old file's
// bytes and the names the list stands for, without the program's code:
// the prefix area as it was; per name the first old slot that bears it
// (letters A to Z taken as a to z), or else the first whose exported line
// reads back as it, renamed to the listed spelling with zeros after it and,
// from its second copy on, a cleared slot flag; else a made-up slot
// carrying the name; then empty made-up slots up to 198.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovrank::testing {

inline std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The name a slot bears: its name field up to the first zero, at most 20.
inline std::string stored_name(const std::string& slot) {
  const std::string field = slot.substr(0, 20);
  return field.substr(0, field.find('\0'));
}

// What the export's line for a slot reads back as: 19 characters when the
// name has that many (a long line, kept whole), else the name without its
// trailing white space; nothing for a name that a line feed or a byte 0x1A
// would break up.
inline std::optional<std::string> read_back_name(const std::string& slot) {
  std::string name = stored_name(slot).substr(0, 19);
  if (name.find_first_of("\n\x1A") != std::string::npos) return std::nullopt;
  if (name.size() < 19) name.erase(name.find_last_not_of(" \t\n\v\f\r") + 1);
  return name;
}

// The record every made-up slot starts from: zeros, 0.01 at offset 76 and
// 32767 at offset 132, as far as they fit into r bytes.
inline std::string blank_slot(std::size_t r) {
  std::string blank(r, '\0');
  const std::string real("\x7B\x14\xAE\x47\xE1\x7A\x84\x3F", 8);
  const std::string integer("\xFF\x7F", 2);
  for (std::size_t i = 0; i < 8 && 76 + i < r; ++i) blank[76 + i] = real[i];
  for (std::size_t i = 0; i < 2 && 132 + i < r; ++i) blank[132 + i] = integer[i];
  return blank;
}

inline std::string rebuilt_database(const std::string& old, std::size_t r,
                                    const std::vector<std::string>& names) {
  const std::size_t prefix = 5 + 2 * r;
  std::string result = old.substr(0, prefix);
  std::vector<std::string> slots;
  for (int k = 0; k < 198; ++k) slots.push_back(old.substr(prefix + k * r, r));
  std::vector<int> uses(198, 0);
  std::string blank = blank_slot(r);
  std::size_t lines = 0;
  for (const std::string& name : names) {
    if (lines == 198) break;
    ++lines;
    int found = -1;
    for (int k = 0; k < 198 && found < 0; ++k)
      if (lower_ascii(stored_name(slots[k])) == lower_ascii(name)) found = k;
    for (int k = 0; k < 198 && found < 0; ++k)
      if (lower_ascii(read_back_name(slots[k]).value_or("\n")) == lower_ascii(name)) found = k;
    if (found >= 0) {
      std::string& slot = slots[found];
      slot.replace(0, 20, name + std::string(20 - name.size(), '\0'));
      if (uses[found] > 0 && r > 20) slot[20] = '\0';
      ++uses[found];
      result += slot;
    } else {
      blank.replace(0, name.size() + 1, name + '\0');
      result += blank;
    }
  }
  blank[0] = '\0';
  for (; lines < 198; ++lines) result += blank;
  return result;
}

}  // namespace ovrank::testing
