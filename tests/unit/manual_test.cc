// The manual page against the program's table of texts: every text the
// program writes is explained there, as the page renders it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runs/file_names.h"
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

// The usage text is the manual in brief, held against the synopsis below.
TEST(Manual, ExplainsEveryTextOfTheProgram) {
  const std::string manual = rendered_manual();
  for (const texts::NamedText& text : texts::table) {
    if (std::string_view(text.name) == "usage") continue;
    for (const std::string& part : fixed_parts(text.text))
      EXPECT_NE(manual.find(part), std::string::npos)
          << text.name << " is not in the manual page: \"" << part << "\"";
  }
}

// The entries of the FILES section: each file's name, and what the page
// shows of it up to the next entry.
std::vector<std::pair<std::string, std::string>> files_entries() {
  std::ifstream page(OVRANK_MANUAL_PAGE);
  std::vector<std::pair<std::string, std::string>> entries;
  bool in_files = false, after_tag = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) in_files = line == ".SH FILES";
    if (!in_files) continue;
    if (after_tag && line.rfind(".B ", 0) == 0)
      entries.emplace_back(line.substr(3), "");
    else if (!entries.empty())
      entries.back().second += unescaped(shown_text(line)) + " ";
    after_tag = line == ".TP";
  }
  return entries;
}

// Every file of the program's table has its entry in FILES, which begins
// with what the name means and says where it lies; what a leftover of a
// file being written means is said there too; and FILES names no other.
TEST(Manual, TheFilesSectionIsTheTableOfFileNames) {
  const auto entries = files_entries();
  ASSERT_EQ(entries.size(), std::size(files::all));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileName& file = *files::all[i];
    const auto& [name, entry] = entries[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(name, file.name);
    EXPECT_EQ(entry.rfind(file.meaning, 0), 0u) << entry;
    const bool current = file.where == Where::current_directory;
    EXPECT_EQ(entry.find("current directory") != std::string::npos, current) << entry;
    EXPECT_EQ(entry.find("leftover") != std::string::npos, file.leftover == Leftover::removed) << entry;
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
