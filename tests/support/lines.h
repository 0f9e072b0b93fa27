// The lists the tests write and the names they make up, each written once.
#pragma once

#include <string>
#include <vector>

namespace ovrank::testing {

// The names as a list in DOS text: each followed by CR LF, as the export
// and the arranger write them.
inline std::string dos_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  return text;
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "SAT-1" to "SAT-<count>".
inline std::vector<std::string> numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("SAT-" + std::to_string(i));
  return names;
}

// The prefix and a three-digit number: PREFIX000, PREFIX001, ...
inline std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    names.push_back(prefix + std::string(3 - number.size(), '0') + number);
  }
  return names;
}

}  // namespace ovrank::testing
