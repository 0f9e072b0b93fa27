// The arranger's key table against itself and against the manual page:
// no key does two things in one place, and the manual lists every row of
// the table, in its order, with the table's own words.
#include "arrange/key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ovrank {
namespace {

// The text a line of the page shows: a font macro gives its arguments,
// an alternating one (.BR, .RB, ...) without blanks between them; the
// escapes that the list of keys uses are resolved.
std::string shown(const std::string& line) {
  std::string text = line;
  if (!line.empty() && line[0] == '.') {
    const std::size_t space = std::min(line.find(' '), line.size());
    const bool alternating = space == 3;
    text.clear();
    bool quoted = false;
    for (std::size_t i = space + 1; i < line.size(); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else if (line[i] != ' ' || quoted)
        text += line[i];
      else if (!alternating)
        text += ' ';
    }
  }
  for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\-", "-"},
                                      {"\\(dq", "\""},
                                      {"\\e", "\\"},
                                      {"\\&", ""},
                                      {"\\(ti", "~"}}) {
    for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at))
      text.replace(at, escape.size(), plain);
  }
  return text;
}

struct ManualKey {
  std::string keys;
  std::string text;
};

// The tagged paragraphs of the manual's section on the arranger: the tag,
// and the text below it as one line.
std::vector<ManualKey> keys_in_manual() {
  std::ifstream page(OVRANK_MANUAL_PAGE);
  EXPECT_TRUE(page) << OVRANK_MANUAL_PAGE;
  std::vector<ManualKey> keys;
  bool in_section = false;
  bool tag_next = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SS", 0) == 0) in_section = line == ".SS Arranging on the screen";
    if (!in_section) continue;
    const bool request =
        line.rfind(".TP", 0) == 0 || line.rfind(".PP", 0) == 0 || line.rfind(".SS", 0) == 0;
    if (tag_next) {
      keys.push_back({shown(line), ""});
      tag_next = false;
    } else if (request) {
      tag_next = line.rfind(".TP", 0) == 0;
      if (!tag_next && !keys.empty()) keys.back().text += '\n';  // the paragraph ends
    } else if (!keys.empty() && keys.back().text.find('\n') == std::string::npos) {
      keys.back().text += (keys.back().text.empty() ? "" : " ") + shown(line);
    }
  }
  return keys;
}

TEST(KeyTable, IsWhatTheManualLists) {
  const std::vector<ManualKey> manual = keys_in_manual();
  const std::vector<KeyRow>& table = key_table();
  ASSERT_EQ(manual.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].keys);
    EXPECT_EQ(manual[i].keys, table[i].keys);
    EXPECT_EQ(manual[i].text.substr(0, table[i].help.size()), table[i].help) << manual[i].text;
  }
}

TEST(KeyTable, GivesEachKeyOneActionInEachPlace) {
  std::set<Action> actions;
  std::set<std::pair<KeyPlace, std::string>> keys;
  for (const KeyRow& row : key_table()) {
    EXPECT_TRUE(actions.insert(row.action).second) << row.keys;
    for (const char c : row.characters)
      EXPECT_TRUE(keys.insert({row.place, std::string(1, c)}).second) << row.keys << ": " << c;
    for (const Key key : row.others) {
      if (key == Key::none) continue;
      EXPECT_TRUE(keys.insert({row.place, "key " + std::to_string(static_cast<int>(key))}).second)
          << row.keys;
    }
  }
}

}  // namespace
}  // namespace ovrank
