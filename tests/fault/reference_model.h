// What an export and an update must produce, worked out here from the rules
// of the file formats alone, so that the fault tests never judge the program
// by its own rewrite. The update takes the names as the list reader must
// return them; the tests write lists whose lines read back plainly.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ovrank::model {

constexpr std::size_t slots = 198;

inline std::size_t record_length(const std::string& database) {
  return (database.size() - 5) / 200;
}

inline unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// A listed name against a stored name field of 20 bytes.
inline bool same_name(const std::string& name, const char* field) {
  for (std::size_t i = 0; i < 20; ++i) {
    const unsigned char a = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
    const unsigned char b = static_cast<unsigned char>(field[i]);
    if (a == 0 || b == 0) return a == b;
    if (fold(a) != fold(b)) return false;
  }
  return true;
}

inline std::string stored_name(const char* field) {
  std::size_t n = 0;
  while (n < 20 && field[n] != 0) ++n;
  return std::string(field, n);
}

// A listed name against what the export's line for a field reads back as:
// its first 19 characters, or fewer without the white space at their end;
// a name broken up by a line feed or a byte 0x1A reads back as no name.
inline bool same_listed_name(const std::string& name, const char* field) {
  std::string shown = stored_name(field).substr(0, 19);
  if (shown.find('\n') != std::string::npos || shown.find('\x1A') != std::string::npos) return false;
  if (shown.size() < 19)
    while (!shown.empty() && (shown.back() == ' ' || (shown.back() >= '\t' && shown.back() <= '\r')))
      shown.pop_back();
  if (shown.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (fold(static_cast<unsigned char>(shown[i])) != fold(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// The list an export writes: every occupied slot's name, cut at 19
// characters, with CR LF.
inline std::string exported_list(const std::string& database) {
  const std::size_t r = record_length(database);
  std::string list;
  for (std::size_t k = 0; k < slots; ++k) {
    const char* field = database.data() + 5 + (2 + k) * r;
    std::string name = stored_name(field).substr(0, 19);
    if (name.empty()) continue;
    for (char c : name) list += c == '\n' ? std::string("\r\n") : std::string(1, c);
    list += "\r\n";
  }
  return list;
}

struct Update {
  std::string database;  // the new OV.ORB
  std::string report;    // from "Copied" to "OV.ORB has been updated." and its line end
};

inline Update updated(const std::string& old_database, const std::vector<std::string>& names) {
  const std::size_t r = record_length(old_database);
  const std::size_t prefix = 5 + 2 * r;
  std::string area = old_database.substr(prefix);
  std::string blank(r, '\0');
  const unsigned char real[8] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
  for (std::size_t i = 0; i < 8 && 76 + i < r; ++i) blank[76 + i] = static_cast<char>(real[i]);
  if (132 < r) blank[132] = static_cast<char>(0xFF);
  if (133 < r) blank[133] = 0x7F;

  Update result;
  result.database = old_database.substr(0, prefix);
  std::array<int, slots> use{};
  int copied = 0, dummies = 0;
  std::size_t lines = 0;
  for (const std::string& name : names) {
    if (lines == slots) break;
    std::size_t k = 0;
    while (k < slots && !same_name(name, area.data() + k * r)) ++k;
    if (k == slots) {
      k = 0;
      while (k < slots && !same_listed_name(name, area.data() + k * r)) ++k;
    }
    if (k < slots) {
      char* slot = &area[k * r];
      std::memset(slot, 0, 20);
      std::memcpy(slot, name.data(), name.size());
      if (use[k] > 0 && r > 20) slot[20] = 0;
      result.database.append(slot, r);
      ++use[k];
      ++copied;
    } else {
      std::memcpy(&blank[0], name.data(), name.size());
      blank[name.size()] = 0;
      result.database += blank;
      ++dummies;
    }
    ++lines;
  }
  blank[0] = 0;
  for (; lines < slots; ++lines) result.database += blank;

  std::string& report = result.report;
  report = "Copied " + std::to_string(copied) + " satellites from old OV.ORB.\n";
  if (dummies) report += "Created " + std::to_string(dummies) + " dummy satellites with new names.\n";
  for (std::size_t k = 0; k < slots; ++k) {
    const std::string name = stored_name(area.data() + k * r);
    if (name.empty()) continue;
    if (use[k] == 0) report += "Deleted satellite " + name + ".\n";
    if (use[k] == 2) report += "Duplicated satellite " + name + ".\n";
    if (use[k] > 2)
      report += "Duplicated satellite " + name + " " + std::to_string(use[k] - 1) + " times.\n";
  }
  report += "\nOV.ORB has been updated.\n";
  return result;
}

}  // namespace ovrank::model
