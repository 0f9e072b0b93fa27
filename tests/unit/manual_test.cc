// The manual page against the program's table of texts: every text the
// program writes is explained there, as the page renders it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runs/texts.h"

namespace ovrank {
namespace {

std::vector<std::string> macro_arguments(const std::string& rest) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
    } else if (rest[i] == '"') {
      const std::size_t close = rest.find('"', i + 1);
      arguments.push_back(rest.substr(i + 1, close - i - 1));
      i = close == std::string::npos ? rest.size() : close + 1;
    } else {
      const std::size_t space = std::min(rest.find(' ', i), rest.size());
      arguments.push_back(rest.substr(i, space - i));
      i = space;
    }
  }
  return arguments;
}

// The text a line shows: font macros give their arguments, the alternating
// ones (.BI, .BR, ...) without blanks between them; other requests nothing.
std::string shown_text(const std::string& line) {
  if (line.empty() || line[0] != '.') return line;
  const std::size_t space = std::min(line.find(' '), line.size());
  const std::string macro = line.substr(1, space - 1);
  const std::vector<std::string> arguments = macro_arguments(line.substr(space));
  const bool alternating = macro.size() == 2 && macro != "SH" && macro != "SS" && macro != "TP" &&
                           macro != "IP" && macro != "PP" && macro != "TH" && macro != "EX" &&
                           macro != "EE" && macro != "br";
  if (macro != "B" && macro != "I" && !alternating) return std::string();
  std::string text;
  for (const std::string& argument : arguments) {
    if (!alternating && !text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

std::string unescaped(const std::string& text) {
  static const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\&", ""}, {"\\(dq", "\""}, {"\\(bu", ""}, {"\\ ", " "}, {"\\c", ""}, {"\\e", "\\"}};
  std::string plain = text;
  for (const auto& [escape, shown] : escapes)
    for (std::size_t at = plain.find(escape); at != std::string::npos; at = plain.find(escape, at))
      plain.replace(at, std::string(escape).size(), shown);
  return plain;
}

// The page as lines of shown text.
std::string rendered_manual() {
  std::ifstream page(OVRANK_MANUAL_PAGE);
  EXPECT_TRUE(page) << OVRANK_MANUAL_PAGE;
  std::string rendered, line;
  while (std::getline(page, line)) rendered += unescaped(shown_text(line)) + "\n";
  return rendered;
}

// The fixed parts of a text, line by line, without the values put in.
std::vector<std::string> fixed_parts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text + "\n") {
    if (c != '%' && c != '\n') {
      part += c;
      continue;
    }
    if (part.find_first_not_of(' ') != std::string::npos) parts.push_back(part);
    part.clear();
  }
  return parts;
}

TEST(Manual, ExplainsEveryTextOfTheProgram) {
  const std::string manual = rendered_manual();
  for (const char* text : texts::explained_in_manual)
    for (const std::string& part : fixed_parts(text))
      EXPECT_NE(manual.find(part), std::string::npos) << "not in the manual page: \"" << part << "\"";
}

// The names of the texts a header declares, and the names its list of
// texts explained in the manual holds, as the source spells them.
struct TextNames {
  std::set<std::string> declared;
  std::vector<std::string> listed;
};

TextNames text_names(std::istream& header) {
  static const std::regex declaration(R"(^inline constexpr [^=(]*?\b(\w+)(\[\])? =)");
  static const std::regex name(R"(\b[a-z_]\w*\b)");
  TextNames names;
  bool in_list = false;
  for (std::string line; std::getline(header, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) {
      in_list = match[1] == "explained_in_manual";
      if (!in_list) names.declared.insert(match[1]);
      continue;
    }
    if (!in_list) continue;
    in_list = line.find("};") == std::string::npos;
    for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it)
      names.listed.push_back(it->str());
  }
  return names;
}

// A text left out of the list that the manual is checked against would go
// unchecked: every text the table declares but the usage is in the list.
TEST(Manual, EveryTextOfTheTableIsChecked) {
  std::ifstream table(OVRANK_TEXTS_HEADER);
  ASSERT_TRUE(table) << OVRANK_TEXTS_HEADER;
  const TextNames names = text_names(table);
  // The list as read is the list the program has.
  ASSERT_EQ(names.listed.size(), std::size(texts::explained_in_manual));
  ASSERT_EQ(names.declared.count("usage"), 1u) << "the declarations were not found";
  const std::set<std::string> listed(names.listed.begin(), names.listed.end());
  EXPECT_EQ(listed.count("usage"), 0u) << "the usage text is the manual in brief";
  for (const std::string& declared : names.declared) {
    if (declared == "usage") continue;
    EXPECT_EQ(listed.count(declared), 1u) << "not in explained_in_manual: " << declared;
  }
}

// The synopsis as the page shows it: a line for each .br, the words of the
// lines between joined by blanks.
std::vector<std::string> synopsis() {
  std::ifstream page(OVRANK_MANUAL_PAGE);
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(page, line)) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH SYNOPSIS";
    if (!inside || line.rfind(".SH", 0) == 0) continue;
    if (lines.empty() || line == ".br") lines.emplace_back();
    if (line == ".br") continue;
    std::string& shown = lines.back();
    shown += (shown.empty() ? "" : " ") + unescaped(shown_text(line));
  }
  return lines;
}

TEST(Manual, UsageLinesAreTheSynopsis) {
  std::vector<std::string> usage;
  std::istringstream text(texts::usage);
  for (std::string line; std::getline(text, line) && !line.empty();)
    usage.push_back(line.substr(line.find("ovrank")));
  EXPECT_EQ(usage, synopsis());
  EXPECT_EQ(std::string(texts::usage).rfind("Usage: ovrank ", 0), 0u);
}

}  // namespace
}  // namespace ovrank
